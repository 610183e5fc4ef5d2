#pragma once

#include "editor/TELayersTable.h"
#include "editor/TEMasterWindowController.h"
#include "platform/UserDefaults.h"
#include "support/LogCapture.h"
#include "support/ScriptedEditorDialogs.h"
#include "support/TestHome.h"
#include "templates/TETemplateDocument.h"
#include "templates/TETemplateLayer.h"
#include "templates/TETemplateLibrary.h"

#include <QAbstractButton>
#include <QComboBox>
#include <QCoreApplication>
#include <QSignalBlocker>
#include <QTest>
#include <gtest/gtest.h>
#include <memory>

// The editor window on an empty 1200 × 1800 template named "Window Test", shown, its dialogs
// answered from `dialogs`, its delegate counting the saves. Header-only: it needs the editor's
// widgets, which the shared support library does not link.

// Lets queued work arrive and closes the undo group of the event loop's turn.
inline void endTurn() {
    for (int turn = 0; turn < 3; ++turn) {
        QCoreApplication::processEvents();
    }
}

class CountingDelegate : public TEMasterWindowControllerDelegate {
public:
    void userDidChangeTemplate() override { ++changes; }
    int changes = 0;
};

class EditorWindowTest : public ::testing::Test {
protected:
    EditorWindowTest() {
        window = std::make_unique<TEMasterWindowController>(
            UserDefaults::standard(), std::make_unique<ScriptedEditorDialogs>(dialogs));
        open(std::make_unique<TETemplateDocument>(QRectF(0, 0, 1200, 1800)));
        window->setDelegate(&delegate);
        window->show();
        endTurn();
    }

    void open(std::unique_ptr<TETemplateDocument> document) {
        document->setTemplateName(QStringLiteral("Window Test"));
        window->userDidChangeTemplate(std::move(document));
    }

    // A layer of `type` at (left, top), 100 × 100, with the given order, added to the document
    // outside the window's controls.
    TETemplateLayer* put(const QString& type, qint64 order, qint64 left = 10, qint64 top = 10) {
        auto layer = std::make_unique<TETemplateLayer>(type);
        layer->setName(type + QString::number(order));
        layer->setLeft(left);
        layer->setTop(top);
        layer->setWidth(100);
        layer->setHeight(100);
        layer->setOrder(order);
        TETemplateLayer* added = document().addLayer(std::move(layer));
        window->sortLayersByOrder();
        return added;
    }

    TETemplateDocument& document() const { return *window->documentView(); }
    TETemplateLayer* selected() const { return document().selectedLayer(); }

    void click(QAbstractButton* button) {
        ASSERT_NE(button, nullptr);
        QTest::mouseClick(button, Qt::LeftButton);
        endTurn();
    }
    TETemplateLayer* addThroughButton(const QString& title) {
        const qsizetype before = document().layers().size();
        click(window->addLayerButton(title));
        return document().layers().size() > before ? selected() : nullptr;
    }
    void clickRow(int row) {
        TELayersTable* table = window->layersTableView();
        QTest::mouseClick(table->viewport(), Qt::LeftButton, {},
                          table->visualItemRect(table->item(row, 0)).center());
        endTurn();
    }
    void undo() {
        endTurn();
        window->undoManager().undo();
        endTurn();
    }
    void redo() {
        endTurn();
        window->undoManager().redo();
        endTurn();
    }

    QString templateXml() const {
        return TETemplateLibrary::templatesFolderPath() +
               QStringLiteral("/Window Test/template.xml");
    }

    TestHome home;
    LogCapture logs;
    std::shared_ptr<EditorDialogsLog> dialogs = std::make_shared<EditorDialogsLog>();
    CountingDelegate delegate;
    std::unique_ptr<TEMasterWindowController> window;
};

// Picks the pop-up's entry titled `title` as the keyboard does: from its neighbour, one arrow key.
inline void chooseItem(QComboBox* box, const QString& title) {
    ASSERT_NE(box, nullptr);
    const int index = box->findText(title);
    ASSERT_GE(index, 0) << title.toStdString();
    {
        const QSignalBlocker blocker(box);
        box->setCurrentIndex(index == 0 ? 1 : index - 1);
    }
    QTest::keyClick(box, index == 0 ? Qt::Key_Up : Qt::Key_Down);
    endTurn();
}

// Types `text` into a field, replacing what it holds, and presses Return.
inline void typeInto(QWidget* field, const QString& text) {
    ASSERT_NE(field, nullptr);
    field->setFocus();
    QTest::keyClick(field, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClicks(field, text);
    QTest::keyClick(field, Qt::Key_Return);
    endTurn();
}
