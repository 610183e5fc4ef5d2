#include "composition/DocumentRenderer.h"
#include "support/TestHome.h"

#include <QGuiApplication>
#include <gtest/gtest.h>

// Every test binary runs with a Qt application on the offscreen platform and a temporary home, so
// nothing touches the user's real settings, pictures or logs.
int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    ::testing::InitGoogleTest(&argc, argv);
    TestHome home;
    QGuiApplication app(argc, argv);
    DocumentRenderer::installAsPreviewRenderer();
    return RUN_ALL_TESTS();
}
