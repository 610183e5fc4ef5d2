/*
 * Checks the template model: TETemplateLayer defaults, aspect ratio, change signals, frame,
 * rotation, caret and picture loading, and TETemplateDocument stacking, data-element sizing,
 * orientation, copying, deletion, selection and sorting. It then checks which setters register
 * undo actions with the UndoManager set on a document, and how DocumentRenderer paints a page.
 * ChangeRecorder gathers changed() signals with their old values, documentWithOrders builds
 * documents of named rectangles, and inOneGroup turns a set of changes into one undo step.
 * pngChunk builds the pieces of a handmade PNG file for the picture-size test.
 */
#include "composition/DocumentRenderer.h"
#include "platform/NotificationCenter.h"
#include "platform/UndoManager.h"
#include "support/LogCapture.h"
#include "support/NotificationCounter.h"
#include "templates/TETemplateDocument.h"
#include "templates/TETemplateLayer.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QFile>
#include <QImage>
#include <QObject>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <memory>
#include <vector>
#include <zlib.h>

namespace {

// One changed() signal: the property name and its value before the change.
struct Change {
    QString property;
    QVariant oldValue;
};

// Collects a layer's changed() signals.
struct ChangeRecorder {
    // The member receiver is the connection's context, so the connection ends with the recorder,
    // and the lambda never runs with a stale `this`.
    explicit ChangeRecorder(TETemplateLayer* source) {
        QObject::connect(source, &TETemplateLayer::changed, &receiver,
                         [this](const QString& property, const QVariant& old) {
                             changes.push_back({property, old});
                         });
    }
    QObject receiver;
    std::vector<Change> changes;
};

// The order is set before the layer joins any document, so at this point it is only stored.
std::unique_ptr<TETemplateLayer> makeLayer(const QString& type, qint64 order = 0) {
    auto layer = std::make_unique<TETemplateLayer>(type);
    layer->setOrder(order);
    return layer;
}

// A document of the given size holding layers of type "Rectangle" with the given orders.
std::unique_ptr<TETemplateDocument> documentWithOrders(const std::vector<qint64>& orders,
                                                       qint64 width = 1200, qint64 height = 1800) {
    // Layers are added in vector order and named "order N", so tests can find them by name and the
    // list order matches `orders`.
    auto document = std::make_unique<TETemplateDocument>(QRectF(0, 0, width, height));
    for (qint64 order : orders) {
        TETemplateLayer* layer = document->addLayer(makeLayer(TELayerType::Rectangle, order));
        layer->setName(QStringLiteral("order %1").arg(order));
    }
    return document;
}

// Undo of exactly the registrations made by `change`, as one group.
void inOneGroup(UndoManager& undo, const std::function<void()>& change) {
    undo.beginUndoGrouping();
    change();
    undo.endUndoGrouping();
}

// A PNG chunk: a big-endian length of the data alone, then type and data, then a big-endian CRC-32
// over type and data. A 13-byte header therefore gets the length bytes 00 00 00 0D.
QByteArray pngChunk(const QByteArray& type, const QByteArray& data) {
    QByteArray chunk;
    const quint32 length = static_cast<quint32>(data.size());
    // The shifts 24, 16, 8 and 0 write the most significant byte first.
    for (int shift = 24; shift >= 0; shift -= 8) {
        chunk.append(static_cast<char>((length >> shift) & 0xFF));
    }
    const QByteArray body = type + data;
    chunk.append(body);
    // Starting zlib's crc32 from 0 gives the plain CRC-32 of the bytes.
    const auto crc = static_cast<quint32>(
        crc32(0, reinterpret_cast<const Bytef*>(body.constData()), static_cast<uInt>(body.size())));
    for (int shift = 24; shift >= 0; shift -= 8) {
        chunk.append(static_cast<char>((crc >> shift) & 0xFF));
    }
    return chunk;
}

} // namespace

// Each layer type's defaults, one row per type; a default-constructed QColor stands for a colour
// that was never set.
TEST(TemplateLayerDefaults, EachTypeStartsWithItsDefaults) {
    struct Expected {
        const char* type;
        bool keepAspect;
        qint64 photoNumber;
        qint64 fontSizeIndex;
        QString text;
        QString font;
        QColor fill;
        QColor stroke;
        double thickness;
        QColor textColor;
    };
    const QColor black = Qt::black;
    const QColor white = Qt::white;
    const QColor unset;
    const std::vector<Expected> table = {
        {"Image", true, 0, 0, QString(), QString(), unset, unset, 0.0, unset},
        {"Photo", true, 1, 0, QString(), QString(), unset, black, 0.0, unset},
        {"Text", false, 0, 0, "Text", "Helvetica", unset, unset, 0.0, black},
        {"Rectangle", false, 0, 0, QString(), QString(), white, black, 1.0, unset},
        {"Ellipse", false, 0, 0, QString(), QString(), white, black, 1.0, unset},
        {"ProfilePhoto", true, 0, 0, QString(), QString(), unset, unset, 0.0, unset},
        {"UserDataElement", true, 0, 55, QString(), "Helvetica", unset, unset, 0.0, black},
        {"Sticker", false, 0, 0, QString(), QString(), unset, unset, 0.0, unset},
    };
    for (const Expected& e : table) {
        SCOPED_TRACE(e.type);
        TETemplateLayer layer(QString::fromLatin1(e.type));
        EXPECT_EQ(layer.type(), QString::fromLatin1(e.type));
        EXPECT_EQ(layer.keepAspectRatio(), e.keepAspect);
        EXPECT_EQ(layer.photoNumber(), e.photoNumber);
        EXPECT_EQ(layer.fontSizeIndex(), e.fontSizeIndex);
        EXPECT_EQ(layer.text(), e.text);
        // Checked apart from the value, because a null QString and an empty one compare equal.
        EXPECT_EQ(layer.text().isNull(), e.text.isNull());
        EXPECT_EQ(layer.textFont(), e.font);
        EXPECT_EQ(layer.fillColor(), e.fill);
        EXPECT_EQ(layer.strokeColor(), e.stroke);
        EXPECT_EQ(layer.strokeThickness(), e.thickness);
        EXPECT_EQ(layer.textColor(), e.textColor);
        // The shadow colour starts out as the text colour, so it is checked against the same
        // column.
        EXPECT_EQ(layer.shadowColor(), e.textColor);
        EXPECT_FALSE(layer.isEditingText());
        EXPECT_EQ(layer.imageDataType(), 0);
        EXPECT_EQ(layer.profilePhotoOverlayType(), 0);
        EXPECT_FALSE(layer.bold());
        EXPECT_FALSE(layer.italic());
        EXPECT_EQ(layer.order(), 0);
        EXPECT_EQ(layer.width(), 0);
    }
}

// The ratio is the shorter side over the longer, so 400x100 and 100x400 both give 0.25 and 900x600
// gives 600/900.
TEST(TemplateLayer, SaveLayerAspectRatioIsShorterOverLongerSide) {
    struct Case {
        qint64 width, height;
        float ratio;
    };
    for (const Case& c : {Case{400, 100, 0.25f}, Case{100, 400, 0.25f}, Case{300, 300, 1.0f},
                          Case{900, 600, 600.0f / 900.0f}}) {
        TETemplateLayer layer(TELayerType::Rectangle);
        layer.setWidth(c.width);
        layer.setHeight(c.height);
        layer.saveLayerAspectRatio();
        EXPECT_FLOAT_EQ(layer.aspectRatio(), c.ratio) << c.width << "x" << c.height;
    }
}

// Turning the lock on again, even when it is already on, saves the ratio anew from the current
// size: 400x200 gives 0.5.
TEST(TemplateLayer, SwitchingTheAspectLockSavesTheRatioFirst) {
    TETemplateLayer layer(TELayerType::Rectangle);
    layer.setWidth(400);
    layer.setHeight(100);
    layer.setKeepAspectRatio(true);
    EXPECT_FLOAT_EQ(layer.aspectRatio(), 0.25f);
    layer.setHeight(200);
    layer.setKeepAspectRatio(true);
    EXPECT_FLOAT_EQ(layer.aspectRatio(), 0.5f);
}

// Each observed setter emits changed() with the value it replaced. Setting the same text again
// emits nothing, so seven calls give six changes.
TEST(TemplateLayer, ObservedPropertiesAnnounceTheirOldValue) {
    TETemplateLayer layer(TELayerType::Text);
    ChangeRecorder recorder(&layer);
    layer.setText(QStringLiteral("Hello"));
    layer.setTop(12);
    layer.setFontSizeIndex(7);
    layer.setTextColor(Qt::red);
    layer.setStrokeThickness(2.5);
    layer.setBold(true);
    layer.setText(QStringLiteral("Hello"));

    ASSERT_EQ(recorder.changes.size(), 6u);
    EXPECT_EQ(recorder.changes[0].property, "text");
    EXPECT_EQ(recorder.changes[0].oldValue.toString(), "Text");
    EXPECT_EQ(recorder.changes[1].property, "top");
    EXPECT_EQ(recorder.changes[1].oldValue.toLongLong(), 0);
    EXPECT_EQ(recorder.changes[2].property, "fontSizeIndex");
    EXPECT_EQ(recorder.changes[2].oldValue.toLongLong(), 0);
    EXPECT_EQ(recorder.changes[3].property, "textColor");
    EXPECT_EQ(recorder.changes[3].oldValue.value<QColor>(), QColor(Qt::black));
    EXPECT_EQ(recorder.changes[4].property, "strokeThickness");
    EXPECT_EQ(recorder.changes[4].oldValue.toDouble(), 0.0);
    EXPECT_EQ(recorder.changes[5].property, "bold");
    EXPECT_FALSE(recorder.changes[5].oldValue.toBool());
}

// The frame follows the four position setters. A text change clears the fitted text size to 0 so
// that it is measured again, while a rotation keeps it.
TEST(TemplateLayer, ObservedChangesPlaceTheFrameAndDropTheFittedTextSize) {
    TETemplateLayer layer(TELayerType::Text);
    layer.setLeft(10);
    layer.setTop(20);
    layer.setWidth(300);
    layer.setHeight(100);
    EXPECT_EQ(layer.frame(), QRectF(10, 20, 300, 100));

    layer.setCachedTextSize(42.0f);
    layer.setText(QStringLiteral("Longer text"));
    EXPECT_EQ(layer.cachedTextSize(), 0.0f);

    layer.setCachedTextSize(42.0f);
    layer.setRotation(15);
    EXPECT_EQ(layer.cachedTextSize(), 42.0f) << "a rotation does not refit the text";
}

// Attributes set the frame alone and keep their raw strings: "7px" reads as 7 and "abc" as 0,
// while left() and width() keep their values. The frame and the properties can therefore disagree.
TEST(TemplateLayer, AttributesPlaceTheFrameButNotTheProperties) {
    TETemplateLayer layer(TELayerType::Rectangle);
    layer.setWidth(50);
    layer.setAttributes({{"Left", "15"}, {"Top", "7px"}, {"Width", "abc"}, {"Height", "80"}});
    EXPECT_EQ(layer.frame(), QRectF(15, 7, 0, 80));
    EXPECT_EQ(layer.width(), 50);
    EXPECT_EQ(layer.left(), 0);
    EXPECT_EQ(layer.attributes().value("Top"), "7px");
}

// The notification is posted once for each real change, with the layer as its object; repeating
// the same angle posts nothing.
TEST(TemplateLayer, RotationPostsTheNotificationWithTheLayer) {
    NotificationCounter rotations(QStringLiteral("LayerRotationDidChangeNotification"));
    TETemplateLayer layer(TELayerType::Image);
    layer.setRotation(30);
    layer.setRotation(30);
    ASSERT_EQ(rotations.objects.size(), 1u);
    EXPECT_EQ(rotations.objects[0], &layer);
}

// The transform maps layer coordinates, whose origin is the frame's top-left corner, onto the
// page, turning them about the frame's centre (100 + 40/2, 200 + 20/2) = (120, 210).
TEST(TemplateLayer, RotationTurnsTheFrameAboutItsCentre) {
    TETemplateLayer layer(TELayerType::Rectangle);
    layer.setLeft(100);
    layer.setTop(200);
    layer.setWidth(40);
    layer.setHeight(20);
    layer.setRotation(90);
    const QTransform t = layer.layerToDocumentTransform();
    const QPointF centre = t.map(QPointF(20, 10));
    EXPECT_NEAR(centre.x(), 120, 1e-9);
    EXPECT_NEAR(centre.y(), 210, 1e-9);
    // Clockwise on the page (y downward): the top-left corner goes to the top-right.
    const QPointF corner = t.map(QPointF(0, 0));
    // The corner lies at (-20, -10) from the centre, and a 90 degree turn with y pointing down
    // moves it to (10, -20), which on the page is (130, 190).
    EXPECT_NEAR(corner.x(), 130, 1e-9);
    EXPECT_NEAR(corner.y(), 190, 1e-9);
}

// Visibility is read from the hidden state; the separate template-visible flag has no effect on
// it.
TEST(TemplateLayer, VisibilityIsTheHiddenState) {
    TETemplateLayer layer(TELayerType::Text);
    EXPECT_TRUE(layer.getIsTemplateVisible());
    layer.setIsTemplateVisible(false);
    EXPECT_TRUE(layer.getIsTemplateVisible()) << "the plain flag is not the visibility";
    layer.setHidden(true);
    EXPECT_FALSE(layer.getIsTemplateVisible());
}

// Setting up the timer starts the caret in its visible phase, and each updateCaret call flips it.
TEST(TemplateLayer, CaretBlinksUntilDiscarded) {
    TETemplateLayer layer(TELayerType::Text);
    layer.setIsEditingText(true);
    layer.setupCursorTimer();
    EXPECT_TRUE(layer.caretBlinkActive());
    layer.updateCaret();
    EXPECT_FALSE(layer.caretBlinkActive());
    // The second flip turns the caret back on, so the discard has to turn it off by itself and
    // also end text editing.
    layer.updateCaret();
    layer.discardCursorTimer();
    EXPECT_FALSE(layer.caretBlinkActive());
    EXPECT_FALSE(layer.isEditingText());
}

// A path loads the picture into the cache and an empty path keeps the cached one. A path that
// cannot be read clears the cache and logs exactly one error.
TEST(TemplateLayer, ImagePathLoadsThePictureAndEmptyKeepsIt) {
    QTemporaryDir dir;
    QImage picture(8, 4, QImage::Format_ARGB32);
    picture.fill(Qt::red);
    // PNG content under a .jpg name: decoded by content.
    const QString path = dir.filePath("logo.jpg");
    // Saved as PNG under a .jpg name, so loading has to go by the content and not by the suffix.
    ASSERT_TRUE(picture.save(path, "PNG"));

    TETemplateLayer layer(TELayerType::Image);
    layer.setImagePath(path);
    EXPECT_EQ(layer.cachedImage().size(), QSize(8, 4));
    layer.setImagePath(QString());
    EXPECT_EQ(layer.cachedImage().size(), QSize(8, 4));

    LogCapture log;
    layer.setImagePath(dir.filePath("missing.png"));
    EXPECT_TRUE(layer.cachedImage().isNull());
    EXPECT_EQ(log.lines().filter("error: TETemplateLayer - can't load picture").size(), 1);
}

// Builds a well-formed file whose header claims 60000 by 60000 pixels; the layer refuses it,
// leaves the cache empty and logs one error.
TEST(TemplateLayer, PictureOfAbsurdSizeIsRefused) {
    QTemporaryDir dir;
    QByteArray header;
    const quint32 side = 60000;
    // Width and then height, each written as four big-endian bytes.
    for (int i = 0; i < 2; ++i) {
        for (int shift = 24; shift >= 0; shift -= 8) {
            header.append(static_cast<char>((side >> shift) & 0xFF));
        }
    }
    header.append(QByteArray::fromHex("0806000000")); // 8-bit RGBA, no interlace
    QByteArray png = QByteArray::fromHex("89504E470D0A1A0A");
    // Chunks follow in the order the format needs: header, data, end.
    png += pngChunk("IHDR", header);
    png += pngChunk("IDAT", QByteArray::fromHex("789c030000000001"));
    png += pngChunk("IEND", QByteArray());
    QFile file(dir.filePath("huge.png"));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(png);
    file.close();

    LogCapture log;
    TETemplateLayer layer(TELayerType::Image);
    layer.setImagePath(file.fileName());
    EXPECT_TRUE(layer.cachedImage().isNull());
    EXPECT_EQ(log.lines().filter("error: TETemplateLayer - can't load picture").size(), 1);
}

// A copy takes the source's settings, frame, order and directory, and adds " Copy" to the name. It
// belongs to no document and does not carry the text-editing state.
TEST(TemplateLayer, CopyCarriesTheSettingsAndNoDocument) {
    auto document = documentWithOrders({});
    TETemplateLayer* source = document->addLayer(makeLayer(TELayerType::UserDataElement, 4));
    source->setName(QStringLiteral("Caption"));
    source->setImageDataType(TEDataElement::Caption);
    source->setFontSizeIndex(30);
    source->setKeepAspectRatio(true);
    source->setLeft(5);
    source->setTop(6);
    source->setWidth(700);
    source->setHeight(90);
    source->setRotation(-12);
    source->setTextColor(Qt::blue);
    source->setShadowColor(Qt::green);
    source->setTextFont(QStringLiteral("DejaVu Serif"));
    source->setBold(true);
    source->setDistance(3);
    source->setSpread(4);
    source->setAngle(45);
    source->setDirectory(QStringLiteral("/somewhere"));
    source->setIsEditingText(true);

    const std::unique_ptr<TETemplateLayer> copy = source->copy();
    EXPECT_EQ(copy->document(), nullptr);
    EXPECT_EQ(copy->name(), "Caption Copy");
    EXPECT_EQ(copy->type(), source->type());
    EXPECT_EQ(copy->imageDataType(), TEDataElement::Caption);
    EXPECT_EQ(copy->fontSizeIndex(), 30);
    EXPECT_TRUE(copy->keepAspectRatio());
    EXPECT_EQ(copy->frame(), QRectF(5, 6, 700, 90));
    EXPECT_EQ(copy->order(), 4);
    EXPECT_EQ(copy->rotation(), -12);
    EXPECT_EQ(copy->textColor(), QColor(Qt::blue));
    EXPECT_EQ(copy->shadowColor(), QColor(Qt::green));
    EXPECT_EQ(copy->textFont(), "DejaVu Serif");
    EXPECT_TRUE(copy->bold());
    EXPECT_EQ(copy->distance(), 3);
    EXPECT_EQ(copy->spread(), 4);
    EXPECT_EQ(copy->angle(), 45);
    EXPECT_EQ(copy->directory(), "/somewhere");
    EXPECT_TRUE(copy->text().isNull());
    EXPECT_FALSE(copy->isEditingText());
}

// A new order places the layer just below the first layer whose order is greater. Here orders 2,
// 3, 3, 5 become [2, 3, moved, 5]. The list order stays as it was.
TEST(TemplateStacking, SetOrderPutsTheLayerBelowTheFirstGreaterOrder) {
    auto document = documentWithOrders({1, 2, 3, 5});
    TETemplateLayer* moved = document->layers().at(0);
    moved->setOrder(3);
    const QList<TETemplateLayer*>& stack = document->stackingOrder();
    ASSERT_EQ(stack.size(), 4);
    EXPECT_EQ(stack[0]->name(), "order 2");
    EXPECT_EQ(stack[1]->name(), "order 3");
    EXPECT_EQ(stack[2], moved);
    EXPECT_EQ(stack[3]->name(), "order 5");
    EXPECT_EQ(document->layers().at(0), moved) << "the list order is not the stacking";
}

// Among equal orders the layer set last goes on top. Setting the largest order moves a layer to
// the front, and setting the smallest moves it to the back.
TEST(TemplateStacking, AmongEqualOrdersTheLastSetLiesOnTopAndTheLargestGoesToTheFront) {
    auto document = documentWithOrders({2, 2, 2});
    TETemplateLayer* first = document->layers().at(0);
    first->setOrder(2);
    EXPECT_EQ(document->stackingOrder().last(), first);

    TETemplateLayer* second = document->layers().at(1);
    second->setOrder(9);
    EXPECT_EQ(document->stackingOrder().last(), second);
    second->setOrder(-1);
    EXPECT_EQ(document->stackingOrder().first(), second);
}

TEST(TemplateStacking, LayerWithoutDocumentOnlyStoresTheOrder) {
    TETemplateLayer layer(TELayerType::Ellipse);
    layer.setOrder(7);
    EXPECT_EQ(layer.order(), 7);
}

// changed("order") is emitted after the restacking, so listeners already see the new stack.
TEST(TemplateStacking, OrderIsAnnouncedAfterTheRestacking) {
    auto document = documentWithOrders({1, 5});
    TETemplateLayer* layer = document->layers().at(0);
    bool onTopWhenAnnounced = false;
    QObject receiver;
    QObject::connect(layer, &TETemplateLayer::changed, &receiver,
                     [&](const QString& property, const QVariant& old) {
                         if (property == "order") {
                             EXPECT_EQ(old.toLongLong(), 1);
                             onTopWhenAnnounced = document->stackingOrder().last() == layer;
                         }
                     });
    layer->setOrder(6);
    EXPECT_TRUE(onTopWhenAnnounced);
}

// deleteLayer hands back ownership, and insertLayer with the old list and stack indexes puts the
// layer back in both places and joins it to the document again.
TEST(TemplateStacking, InsertedLayerGoesBackToItsPlaceInTheListAndTheStacking) {
    auto document = documentWithOrders({1, 2, 3});
    TETemplateLayer* middle = document->layers().at(1);
    const QList<TETemplateLayer*> list = document->layers();
    const QList<TETemplateLayer*> stack = document->stackingOrder();
    const qsizetype listIndex = list.indexOf(middle);
    const qsizetype stackIndex = stack.indexOf(middle);
    std::unique_ptr<TETemplateLayer> removed = document->deleteLayer(middle);
    ASSERT_TRUE(removed);
    EXPECT_EQ(document->insertLayer(std::move(removed), listIndex, stackIndex), middle);
    EXPECT_EQ(document->layers(), list);
    EXPECT_EQ(document->stackingOrder(), stack);
    EXPECT_EQ(middle->document(), document.get());
}

// Indexes past the end clamp to the end and negative ones to the start; a null layer returns null
// and adds nothing, so two layers plus two gives 4.
TEST(TemplateStacking, InsertClampsItsIndexes) {
    auto document = documentWithOrders({1, 2});
    TETemplateLayer* front = document->insertLayer(makeLayer(TELayerType::Text, 4), 99, 99);
    EXPECT_EQ(document->layers().last(), front);
    EXPECT_EQ(document->stackingOrder().last(), front);
    TETemplateLayer* back = document->insertLayer(makeLayer(TELayerType::Text, 0), -3, -3);
    EXPECT_EQ(document->layers().first(), back);
    EXPECT_EQ(document->stackingOrder().first(), back);
    EXPECT_EQ(document->insertLayer(nullptr, 0, 0), nullptr);
    EXPECT_EQ(document->layers().size(), 4);
}

// On the selected layer, Caption sets the width to half the page width (1200 / 2 = 600) and the
// font size index to 24. It drops the aspect lock before the width changes, so the height stays
// 100.
TEST(TemplateDataElement, CaptionOnTheSelectedLayerTakesHalfThePageWidth) {
    auto document = documentWithOrders({});
    TETemplateLayer* layer = document->addLayer(makeLayer(TELayerType::UserDataElement, 1));
    layer->setWidth(350);
    layer->setHeight(100);
    layer->setKeepAspectRatio(true);
    document->setSelectedLayer(layer);

    layer->setImageDataType(TEDataElement::Caption);
    EXPECT_EQ(layer->width(), 600);
    EXPECT_EQ(layer->height(), 100) << "the aspect lock was dropped before the width changed";
    EXPECT_EQ(layer->fontSizeIndex(), 24);
    EXPECT_FALSE(layer->keepAspectRatio());

    ChangeRecorder recorder(layer);
    // Setting the same data type again changes nothing and emits no signal.
    layer->setImageDataType(TEDataElement::Caption);
    EXPECT_TRUE(recorder.changes.empty());
}

// Every other value gives width 350, with font size index 0, except UserName, which gives 55; the
// value 7 is handled like Date and Uri.
TEST(TemplateDataElement, EachValueSetsItsFontSizeAndWidth) {
    struct Case {
        qint64 value;
        qint64 fontSizeIndex;
    };
    for (const Case& c : {Case{TEDataElement::Date, 0}, Case{TEDataElement::Uri, 0}, Case{7, 0},
                          Case{TEDataElement::UserName, 55}}) {
        auto document = documentWithOrders({});
        TETemplateLayer* layer = document->addLayer(makeLayer(TELayerType::UserDataElement));
        layer->setImageDataType(TEDataElement::Caption);
        layer->setWidth(800);
        layer->setHeight(100);
        // The lock saves 100 / 800 = 0.125 as the ratio, so the width of 350 makes the height
        // 43.75, stored as 43.
        layer->setKeepAspectRatio(true);
        document->setSelectedLayer(layer);
        layer->setImageDataType(c.value);
        EXPECT_EQ(layer->fontSizeIndex(), c.fontSizeIndex) << c.value;
        EXPECT_EQ(layer->width(), 350) << c.value;
        // A locked aspect ratio scales the height with the width edit.
        EXPECT_EQ(layer->height(), 43) << c.value;
    }
}

// The width edit goes only to the selected layer, and only when that layer is the one being
// changed; the font size is set either way.
TEST(TemplateDataElement, WidthNeverGoesToAnotherSelectedLayer) {
    auto document = documentWithOrders({1});
    TETemplateLayer* other = document->layers().first();
    other->setWidth(500);
    TETemplateLayer* data = document->addLayer(makeLayer(TELayerType::UserDataElement, 2));
    data->setWidth(900);
    document->setSelectedLayer(other);

    data->setImageDataType(TEDataElement::Date);
    EXPECT_EQ(data->fontSizeIndex(), 0);
    EXPECT_EQ(data->width(), 900);
    EXPECT_EQ(other->width(), 500);
}

// With no document there is nothing to edit the width through, yet the font size and the aspect
// lock still change.
TEST(TemplateDataElement, WithoutDocumentTheWidthStays) {
    TETemplateLayer layer(TELayerType::UserDataElement);
    layer.setWidth(900);
    layer.setImageDataType(TEDataElement::Caption);
    EXPECT_EQ(layer.width(), 900);
    EXPECT_EQ(layer.fontSizeIndex(), 24);
    EXPECT_FALSE(layer.keepAspectRatio());
}

// An installed handler is handed the width as the attribute "width" with the text "600", and only
// when the changed layer is selected.
TEST(TemplateDataElement, AnInstalledEditHandlerReceivesTheWidth) {
    auto document = documentWithOrders({});
    TETemplateLayer* layer = document->addLayer(makeLayer(TELayerType::UserDataElement));
    std::vector<std::pair<QString, QString>> edits;
    document->setAttributeEditHandler([&edits](const QString& attribute, const QString& value) {
        edits.emplace_back(attribute, value);
    });
    layer->setImageDataType(TEDataElement::Date);
    EXPECT_TRUE(edits.empty()) << "nothing is selected";
    document->setSelectedLayer(layer);
    layer->setImageDataType(TEDataElement::Caption);
    ASSERT_EQ(edits.size(), 1u);
    EXPECT_EQ(edits[0], std::make_pair(QString("width"), QString("600")));
}

// The frame is cut to whole numbers, so 1200.7 by 1800.2 becomes 1200 by 1800.
TEST(TemplateDocument, StartsEmptyWithAWhiteBackground) {
    TETemplateDocument document(QRectF(0, 0, 1200.7, 1800.2));
    EXPECT_EQ(document.width(), 1200);
    EXPECT_EQ(document.height(), 1800);
    EXPECT_EQ(document.frame(), QRectF(0, 0, 1200, 1800));
    EXPECT_EQ(document.backgroundColor(), QColor(Qt::white));
    EXPECT_TRUE(document.layers().isEmpty());
    EXPECT_EQ(document.selectedLayer(), nullptr);
    EXPECT_EQ(document.undoManager(), nullptr);
}

// The sides swap, orientationChanged fires once and the layers stay where they are. Orientation
// reads "Horizontal" for the 1800x1200 and the square 1500x1500 results and "Vertical" for
// 1200x1800.
TEST(TemplateDocument, ChangeTemplateOrientationSwapsTheSides) {
    struct Case {
        qint64 width, height, newWidth, newHeight;
        const char* orientation;
    };
    for (const Case& c :
         {Case{1200, 1800, 1800, 1200, "Horizontal"}, Case{1800, 1200, 1200, 1800, "Vertical"},
          Case{1500, 1500, 1500, 1500, "Horizontal"}}) {
        TETemplateDocument document(QRectF(0, 0, c.width, c.height));
        TETemplateLayer* layer = document.addLayer(makeLayer(TELayerType::Text));
        layer->setLeft(30);
        int canvasTold = 0;
        QObject::connect(&document, &TETemplateDocument::orientationChanged,
                         [&canvasTold] { ++canvasTold; });
        document.changeTemplateOrientation();
        EXPECT_EQ(document.width(), c.newWidth);
        EXPECT_EQ(document.height(), c.newHeight);
        EXPECT_EQ(document.orientation(), c.orientation);
        EXPECT_EQ(document.frame(), QRectF(0, 0, c.newWidth, c.newHeight));
        EXPECT_EQ(canvasTold, 1);
        EXPECT_EQ(layer->left(), 30);
    }
}

// A copy adds " Copy" to its own name and to each layer's name. It keeps size, orientation and
// background, is never a system template and has nothing selected. Its layers follow the list
// order and belong to the copy.
TEST(TemplateDocument, CopyNamesEverythingCopyAndStacksInListOrder) {
    auto document = documentWithOrders({3, 1});
    document->setTemplateName(QStringLiteral("Wedding"));
    document->setBackgroundColor(QColor(10, 20, 30));
    document->setIsSystemTemplate(true);
    document->layers().at(0)->setFillColor(Qt::red);
    document->setSelectedLayer(document->layers().at(0));

    const std::unique_ptr<TETemplateDocument> copy = document->copy();
    EXPECT_EQ(copy->templateName(), "Wedding Copy");
    EXPECT_EQ(copy->width(), 1200);
    EXPECT_EQ(copy->height(), 1800);
    EXPECT_EQ(copy->orientation(), "Vertical");
    EXPECT_EQ(copy->backgroundColor(), QColor(10, 20, 30));
    EXPECT_FALSE(copy->isSystemTemplate());
    EXPECT_EQ(copy->selectedLayer(), nullptr);
    ASSERT_EQ(copy->layers().size(), 2);
    EXPECT_EQ(copy->layers().at(0)->name(), "order 3 Copy");
    EXPECT_EQ(copy->layers().at(0)->order(), 3);
    EXPECT_EQ(copy->layers().at(0)->fillColor(), QColor(Qt::red));
    EXPECT_EQ(copy->layers().at(1)->name(), "order 1 Copy");
    EXPECT_EQ(copy->layers().at(0)->document(), copy.get());
    // Until read again the copy stacks in list order, even though the orders 3 and 1 would put
    // them the other way round.
    EXPECT_EQ(copy->stackingOrder(), copy->layers()) << "stacked as listed until read again";
}

// Deleting hands back the owned layer, detached from the document. It clears the selection when
// that layer was selected and removes the layer from both the list and the stack; a second delete
// returns null.
TEST(TemplateDocument, DeletingHandsTheLayerBackAndClearsTheSelection) {
    auto document = documentWithOrders({1, 2});
    TETemplateLayer* layer = document->layers().at(1);
    document->setSelectedLayer(layer);
    std::unique_ptr<TETemplateLayer> removed = document->deleteLayer(layer);
    ASSERT_EQ(removed.get(), layer);
    EXPECT_EQ(removed->document(), nullptr);
    EXPECT_EQ(document->selectedLayer(), nullptr);
    EXPECT_EQ(document->layers().size(), 1);
    EXPECT_EQ(document->stackingOrder().size(), 1);
    EXPECT_EQ(document->deleteLayer(layer), nullptr);
}

// Selecting ends text editing on the layer selected before. A layer that is not in the document is
// refused and leaves nothing selected, not the old selection.
TEST(TemplateDocument, SelectingEndsTypingAndRefusesForeignLayers) {
    auto document = documentWithOrders({});
    TETemplateLayer* text = document->addLayer(makeLayer(TELayerType::Text));
    document->setSelectedLayer(text);
    text->setIsEditingText(true);
    text->setupCursorTimer();
    TETemplateLayer stranger(TELayerType::Text);
    document->setSelectedLayer(&stranger);
    EXPECT_EQ(document->selectedLayer(), nullptr);
    EXPECT_FALSE(text->isEditingText());
}

// Sorts the list from highest order to lowest, keeping layers of equal order in their previous
// order.
TEST(TemplateDocument, SortLayersByOrderHighestFirstKeepingTies) {
    auto document = documentWithOrders({1, 4, 2, 4});
    TETemplateLayer* firstFour = document->layers().at(1);
    TETemplateLayer* secondFour = document->layers().at(3);
    document->sortLayersByOrder();
    const QList<TETemplateLayer*>& layers = document->layers();
    EXPECT_EQ(layers.at(0), firstFour);
    EXPECT_EQ(layers.at(1), secondFour);
    EXPECT_EQ(layers.at(2)->order(), 2);
    EXPECT_EQ(layers.at(3)->order(), 1);
}

// Each observed setter records an undo step that restores the old value; undos run in reverse, and
// redo puts the value back.
TEST(TemplateUndo, LayerPropertyChangesUndoToTheOldValueAndRedo) {
    UndoManager undo;
    undo.setGroupsByEvent(false);
    auto document = documentWithOrders({});
    document->setUndoManager(&undo);
    TETemplateLayer* layer = document->addLayer(makeLayer(TELayerType::Text));

    inOneGroup(undo, [&] { layer->setTextColor(Qt::red); });
    inOneGroup(undo, [&] { layer->setText(QStringLiteral("Hi")); });
    inOneGroup(undo, [&] { layer->setKeepAspectRatio(true); });
    inOneGroup(undo, [&] { layer->setStrokeThickness(3.5); });

    undo.undo();
    EXPECT_EQ(layer->strokeThickness(), 0.0);
    undo.undo();
    EXPECT_FALSE(layer->keepAspectRatio());
    undo.undo();
    EXPECT_EQ(layer->text(), "Text");
    undo.undo();
    EXPECT_EQ(layer->textColor(), QColor(Qt::black));
    EXPECT_FALSE(undo.canUndo());

    undo.redo();
    EXPECT_EQ(layer->textColor(), QColor(Qt::red));
}

// Undoing a rotation posts the notification again. The counter starts after the first rotation, so
// the set and the undo give two posts.
TEST(TemplateUndo, RotationUndoRestoresAndPostsAgain) {
    UndoManager undo;
    undo.setGroupsByEvent(false);
    auto document = documentWithOrders({});
    document->setUndoManager(&undo);
    TETemplateLayer* layer = document->addLayer(makeLayer(TELayerType::Image));
    layer->setRotation(10);

    NotificationCounter rotations(QStringLiteral("LayerRotationDidChangeNotification"));
    inOneGroup(undo, [&] { layer->setRotation(30); });
    undo.undo();
    EXPECT_EQ(layer->rotation(), 10);
    ASSERT_EQ(rotations.objects.size(), 2u);
    EXPECT_EQ(rotations.objects[1], layer);
}

// Undoing an order restores both the value and the stacking place; undoing an image path brings
// back the null path.
TEST(TemplateUndo, OrderAndImagePathUndo) {
    UndoManager undo;
    undo.setGroupsByEvent(false);
    auto document = documentWithOrders({1, 2});
    document->setUndoManager(&undo);
    TETemplateLayer* layer = document->layers().at(0);

    inOneGroup(undo, [&] { layer->setOrder(5); });
    EXPECT_EQ(document->stackingOrder().last(), layer);
    undo.undo();
    EXPECT_EQ(layer->order(), 1);
    EXPECT_EQ(document->stackingOrder().first(), layer);

    inOneGroup(undo, [&] { layer->setImagePath(QStringLiteral("/nowhere/a.png")); });
    undo.undo();
    EXPECT_TRUE(layer->imagePath().isNull());
}

// Position and size changes record no undo step for the layer.
TEST(TemplateUndo, PositionAndSizeAreNotUndoneByTheLayer) {
    UndoManager undo;
    undo.setGroupsByEvent(false);
    auto document = documentWithOrders({1});
    document->setUndoManager(&undo);
    inOneGroup(undo, [&] {
        document->layers().at(0)->setLeft(40);
        document->layers().at(0)->setWidth(40);
    });
    EXPECT_FALSE(undo.canUndo());
}

// Undoing the page width brings the frame back with it. resetUndoManager empties both the undo and
// the redo stack.
TEST(TemplateUndo, PageSizeAndBackgroundUndo) {
    UndoManager undo;
    undo.setGroupsByEvent(false);
    TETemplateDocument document(QRectF(0, 0, 1200, 1800));
    document.setUndoManager(&undo);
    inOneGroup(undo, [&] { document.setWidth(2400); });
    inOneGroup(undo, [&] { document.setBackgroundColor(Qt::black); });
    undo.undo();
    EXPECT_EQ(document.backgroundColor(), QColor(Qt::white));
    undo.undo();
    EXPECT_EQ(document.width(), 1200);
    EXPECT_EQ(document.frame(), QRectF(0, 0, 1200, 1800));
    undo.redo();
    EXPECT_EQ(document.width(), 2400);

    document.resetUndoManager();
    EXPECT_FALSE(undo.canUndo());
    EXPECT_FALSE(undo.canRedo());
}

// The document has no undo manager, so nothing reaches this one.
TEST(TemplateUndo, NothingIsRecordedWithoutAnEditor) {
    UndoManager undo;
    undo.setGroupsByEvent(false);
    auto document = documentWithOrders({1});
    inOneGroup(undo, [&] {
        document->layers().at(0)->setFillColor(Qt::red);
        document->setWidth(10);
    });
    EXPECT_FALSE(undo.canUndo());
}

// An undo step left by a layer that has since been destroyed runs without effect; reaching SUCCEED
// is the check.
TEST(TemplateUndo, ActionsOfADestroyedLayerDoNothing) {
    UndoManager undo;
    undo.setGroupsByEvent(false);
    auto document = documentWithOrders({1});
    document->setUndoManager(&undo);
    inOneGroup(undo, [&] { document->layers().at(0)->setName(QStringLiteral("renamed")); });
    // reset() destroys the returned layer at once, while its rename is still on the undo stack.
    document->deleteLayer(document->layers().at(0)).reset();
    undo.undo();
    SUCCEED();
}

// The background is painted first, then the layers from lowest order to highest, with hidden
// layers skipped. The image has the page's size times the scale, in premultiplied ARGB32.
TEST(DocumentRenderer, PaintsBackgroundThenLayersBackToFrontSkippingHidden) {
    TETemplateDocument document(QRectF(0, 0, 100, 50));
    document.setBackgroundColor(Qt::blue);
    auto addRectangle = [&document](QRect frame, QColor fill, qint64 order) {
        TETemplateLayer* layer = document.addLayer(makeLayer(TELayerType::Rectangle));
        layer->setLeft(frame.x());
        layer->setTop(frame.y());
        layer->setWidth(frame.width());
        layer->setHeight(frame.height());
        layer->setFillColor(fill);
        // A zero stroke leaves only the fill to paint.
        layer->setStrokeThickness(0);
        layer->setOrder(order);
        return layer;
    };
    addRectangle(QRect(0, 0, 60, 50), Qt::green, 2);
    addRectangle(QRect(40, 0, 60, 50), Qt::red, 1);
    // Were it not skipped, this order 9 layer would cover the whole page in yellow.
    TETemplateLayer* hidden = addRectangle(QRect(0, 0, 100, 50), Qt::yellow, 9);
    hidden->setHidden(true);

    const QImage image = DocumentRenderer::renderDocument(document);
    ASSERT_EQ(image.size(), QSize(100, 50));
    EXPECT_EQ(image.format(), QImage::Format_ARGB32_Premultiplied);
    EXPECT_EQ(image.pixelColor(10, 25), QColor(Qt::green));
    // In the overlap, x from 40 to 60, the order 2 layer lies over the order 1 layer.
    EXPECT_EQ(image.pixelColor(50, 25), QColor(Qt::green)) << "order 2 covers order 1";
    EXPECT_EQ(image.pixelColor(90, 25), QColor(Qt::red));

    // A scale of 0.5 halves each side: 100x50 becomes 50x25.
    const QImage half = DocumentRenderer::renderDocument(document, 0.5);
    EXPECT_EQ(half.size(), QSize(50, 25));
}

// A page with no area and one of 1e9 by 1e9 both give a null image.
TEST(DocumentRenderer, RefusesPagesWithoutAreaOrOfAbsurdSize) {
    LogCapture log;
    TETemplateDocument empty;
    EXPECT_TRUE(DocumentRenderer::renderDocument(empty).isNull());
    TETemplateDocument huge(QRectF(0, 0, 1e9, 1e9));
    EXPECT_TRUE(DocumentRenderer::renderDocument(huge).isNull());
}
