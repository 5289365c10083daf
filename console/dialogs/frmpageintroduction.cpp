/*
 * Builds the non-modal welcome window. It has a header with the product image and title, a
 * read-only cream text block, three icon-and-text steps, and a bottom row with a help link and OK.
 * Everything is built in the constructor. showEvent only places the window once, by the
 * informational rule. The link opens the manual's getting-started page through OpenHelpManual.
 */
#include "console/dialogs/frmpageintroduction.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "console/app/consolecontext.h"
#include "console/dialogs/artwork.h"
#include "console/dialogs/dialogsupport.h"
#include "console/help/helpmanual.h"

namespace zentrana::console {
namespace {

constexpr int kWidth = 442;
constexpr int kHeight = 520;
constexpr int kMargin = 20;  // how far inside the screen the centred corner must stay
constexpr const char* kCream = "#fffbf0";
constexpr const char* kNavy = "#000080";

// The explicit line breaks decide where the lines end; the text runs to six lines, counting the
// empty one.
const char* const kIntroduction =
    "Zentrana brings affordable paging to the Cisco UCM platform.  \n"
    "Zentrana eliminates the need for expensive embedded devices \n"
    "or high-end enterprise software for the simple task of paging.\n"
    "\n"
    "To begin using Zentrana, click the buttons on the left side of the \n"
    "Zentrana window:";

// Shared by the introduction text and the step texts, so that both have the same background.
QString CreamStyle() {
    return QStringLiteral("background-color: %1;").arg(kCream);
}

QWidget* Header(QWidget* parent) {
    auto* header = new QWidget(parent);
    auto* layout = new QHBoxLayout(header);
    auto* image = new QLabel(header);
    image->setPixmap(ProductImage(56));
    auto* welcome = new QLabel(QStringLiteral("Welcome to Zentrana"), header);
    welcome->setStyleSheet(
        QStringLiteral("color: %1; font-size: 18pt; font-weight: bold;").arg(kNavy));
    layout->addWidget(image);
    // The stretch factor gives the title the spare width while the image keeps its own size.
    layout->addWidget(welcome, 1);
    return header;
}

QWidget* Step(QWidget* parent, const QPixmap& icon, const char* text) {
    auto* step = new QWidget(parent);
    auto* layout = new QHBoxLayout(step);
    // Zero margins let each step line up with the full-width widgets above it.
    layout->setContentsMargins(0, 0, 0, 0);
    auto* iconLabel = new QLabel(step);
    iconLabel->setPixmap(icon);
    // Kept at the top so the icon stays beside the first line when the text wraps.
    iconLabel->setAlignment(Qt::AlignTop);
    auto* textLabel = new QLabel(QString::fromUtf8(text), step);
    textLabel->setWordWrap(true);
    textLabel->setStyleSheet(CreamStyle() + QStringLiteral(" padding: 6px;"));
    layout->addWidget(iconLabel);
    layout->addWidget(textLabel, 1);
    return step;
}

}  // namespace

TfrmIntroducation::TfrmIntroducation(ConsoleContext& context, QWidget* parent)
    : QDialog(parent), context_(context) {
    // Each closing destroys this instance, so a caller must not keep the pointer afterwards.
    setAttribute(Qt::WA_DeleteOnClose);
    setModal(false);
    setWindowTitle(QStringLiteral("Introduction"));

    auto* intro = new QPlainTextEdit(QString::fromUtf8(kIntroduction), this);
    intro->setReadOnly(true);
    intro->setFrameShape(QFrame::NoFrame);
    intro->setStyleSheet(CreamStyle());
    intro->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // Fixed at seven lines plus 12 pixels with no scroll bar, which gives the six text lines one
    // spare line; at a 16-pixel line spacing that is 124 pixels.
    intro->setFixedHeight(intro->fontMetrics().lineSpacing() * 7 + 12);

    auto* link = new QLabel(
        QStringLiteral("<a href=\"help\" style=\"color: %1;\">Show Help File</a>").arg(kNavy),
        this);
    link->setCursor(Qt::PointingHandCursor);
    link->setTextInteractionFlags(Qt::LinksAccessibleByMouse | Qt::LinksAccessibleByKeyboard);
    // ShowHelpFile takes no argument, so the link's href text is not used.
    connect(link, &QLabel::linkActivated, this, &TfrmIntroducation::ShowHelpFile);

    auto* ok = new QPushButton(QStringLiteral("OK"), this);
    ok->setDefault(true);
    connect(ok, &QPushButton::clicked, this, &QDialog::accept);
    auto* bottom = new QHBoxLayout;
    bottom->addWidget(link);
    bottom->addStretch();
    bottom->addWidget(ok);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(Header(this));
    layout->addWidget(intro);
    layout->addWidget(Step(this, PhonesIcon(48),
                           "First, click the Phones button to add the Cisco phones that will be "
                           "paged to by Zentrana."));
    layout->addWidget(Step(this, GroupsIcon(48),
                           "Next, add the phones to paging groups and assign multicast addresses "
                           "to the groups.  Multicast addresses can also be shared by g.711u "
                           "multicast devices like CyberData speakers."));
    layout->addWidget(Step(this, SipExtensionsIcon(48),
                           "Define SIP extensions that Zentrana will register with Cisco UCM to "
                           "allow Cisco or SIP phones to call Zentrana for paging."));
    // The stretch pushes the bottom row down when the fixed height is more than the layout needs.
    layout->addStretch();
    layout->addLayout(bottom);
    FixClientSize(this, kWidth, kHeight);
}

void TfrmIntroducation::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    if (!shown_) {
        shown_ = true;
        // Placed only on the first show, so a window the user has moved is not moved back.
        PlaceInfoWindowOverParent(this, kMargin);
    }
}

void TfrmIntroducation::ShowHelpFile() {
    // context_.settings supplies the program folder in which the manual is looked for.
    OpenHelpManual(context_.settings, kHelpGettingStartedPage, this);
}

}  // namespace zentrana::console
