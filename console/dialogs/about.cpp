/*
 * Builds the fixed-size About dialog, with the product image beside name, version and build labels
 * above a right-aligned OK button, and places it over its parent the first time it is shown.
 */
#include "console/dialogs/about.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include "console/dialogs/artwork.h"
#include "console/dialogs/dialogsupport.h"

namespace zentrana::console {
namespace {

// Client area size, applied by FixClientSize once every layout is in place.
constexpr int kWidth = 392;
constexpr int kHeight = 259;
constexpr int kMargin = 40;  // how far inside the screen the centred corner must stay
// Shown as "Version 2.00" and "Build 2g".
constexpr const char* kVersion = "2.00";
constexpr const char* kBuild = "2g";

}  // namespace

TfrmAbout::TfrmAbout(ConsoleContext& /*context*/, QWidget* parent) : QDialog(parent) {
    setWindowTitle(QStringLiteral("About Zentrana"));

    auto* image = new QLabel(this);
    image->setPixmap(ProductImage(96));
    auto* name = new QLabel(QStringLiteral("Zentrana"), this);
    name->setStyleSheet(QStringLiteral("color: #000080; font-size: 26pt; font-weight: bold;"));
    auto* version = new QLabel(QStringLiteral("Version %1").arg(QLatin1String(kVersion)), this);
    auto* build = new QLabel(QStringLiteral("Build %1").arg(QLatin1String(kBuild)), this);

    auto* text = new QVBoxLayout;
    text->addStretch();
    text->addWidget(name);
    text->addWidget(version);
    text->addWidget(build);
    text->addStretch();
    auto* top = new QHBoxLayout;
    // The image keeps to the top while the text column, with stretch factor 1, takes the remaining
    // width.
    top->addWidget(image, 0, Qt::AlignTop);
    top->addSpacing(16);
    top->addLayout(text, 1);

    auto* ok = new QPushButton(QStringLiteral("OK"), this);
    ok->setDefault(true);
    connect(ok, &QPushButton::clicked, this, &QDialog::accept);
    auto* bottom = new QHBoxLayout;
    bottom->addStretch();
    bottom->addWidget(ok);

    auto* layout = new QVBoxLayout(this);
    layout->addLayout(top, 1);
    layout->addLayout(bottom);
    FixClientSize(this, kWidth, kHeight);
}

void TfrmAbout::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    // showEvent runs on every show; placing only the first time keeps later shows from moving the
    // dialog back.
    if (!shown_) {
        shown_ = true;
        PlaceInfoWindowOverParent(this, kMargin);
    }
}

}  // namespace zentrana::console
