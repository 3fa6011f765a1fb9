/*
 * Builds the five element editors as Qt dialogs on a common base that supplies the form, the
 * buttons and the handling of OK. Each derived constructor creates its widgets, adds them as rows,
 * calls AddButtons and finally loads the given fields through setFields. On OK, accept calls the
 * editor's Check, which reads the widgets back through fields(), runs the matching check function
 * and keeps the resulting parameters in params_. A refusal is put to the user through askLeave,
 * who either leaves without a result or returns to the editor.
 */
#include "torq/config/zutai_dialogs.h"
#include "platform/qt/translation.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QIntValidator>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPixmap>
#include <QVBoxLayout>

#include "torq/config/config_texts.h"
#include "torq/screens/screen_binding.h"

namespace kestro::torq {
namespace {

// Shown texts of the mode, in the stations' language.
QString U(const char* utf8) {
    return platform::Tr(utf8);
}
// Field contents take this overload, which converts them without platform::Tr. The argument type
// decides, so a tag passed as a const char* would go through Tr like a caption.
QString U(const std::string& utf8) {
    return QString::fromStdString(utf8);
}
std::string S(const QString& text) {
    return text.toStdString();
}

// Colour number 1..16 of a colour combo, 0 when nothing is chosen.
int NumberOf(const QComboBox* combo) {
    // Relies on the entries standing in number order from 1; an index of -1 becomes 0, the fields'
    // value for nothing chosen.
    return combo->currentIndex() + 1;
}
// The inverse of NumberOf: number 5 selects index 4, while 0 or a number beyond the list clears
// the choice.
void ChooseNumber(QComboBox* combo, int number) {
    combo->setCurrentIndex(number >= 1 && number <= combo->count() ? number - 1 : -1);
}

} // namespace

CZutaiDlg::CZutaiDlg(const char* caption, QWidget* parent) : QDialog(parent) {
    setWindowTitle(U(caption));
    auto* layout = new QVBoxLayout(this);
    // The form goes into the outer layout while still empty; derived constructors add their rows
    // to it later, and the buttons end up below it.
    form_ = new QFormLayout;
    layout->addLayout(form_);
    // Returns true to leave the editor. No is the default button, so a quick Enter keeps the
    // entered data on screen. Being a member, the question can be replaced by another handler.
    askLeave = [this](const QString& text) {
        return QMessageBox::question(this, U(config_text::kErrorCaption), text,
                                     QMessageBox::Yes | QMessageBox::No,
                                     QMessageBox::No) == QMessageBox::Yes;
    };
}

void CZutaiDlg::AddButtons() {
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    // QDialog::accept is virtual, so OK reaches CZutaiDlg::accept and its check. Cancel closes
    // through reject without running Check.
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    // The cast holds because the constructor installed a QVBoxLayout; changing the outer layout's
    // type means changing this line too.
    static_cast<QVBoxLayout*>(layout())->addWidget(buttons);
}

// Lists the colours 1 to 16 in order, each with its swatch. NumberOf and ChooseNumber depend on
// colour n being at index n - 1.
QComboBox* CZutaiDlg::ColourCombo() {
    auto* combo = new QComboBox(this);
    for (int n = 1; n <= 16; ++n) {
        QPixmap swatch(16, 12);
        // Red is taken from bits 16 to 23, green from 8 to 15 and blue from 0 to 7: 0xFF8000 gives
        // 255, 128, 0.
        const std::uint32_t rgb = PaletteColour(n);
        swatch.fill(QColor((rgb >> 16) & 0xFF, (rgb >> 8) & 0xFF, rgb & 0xFF));
        combo->addItem(QIcon(swatch), QString::number(n));
    }
    // Qt selects the first entry when items are added to an empty combo; without this reset,
    // colour 1 would look chosen.
    combo->setCurrentIndex(-1);
    return combo;
}

// The names are only suggestions: the combo is editable, so a name outside the list can be typed
// or loaded.
QComboBox* CZutaiDlg::NameCombo(const QStringList& names) {
    auto* combo = new QComboBox(this);
    combo->setEditable(true);
    combo->addItems(names);
    // Adding the items may make the first name current; clearing index and text keeps it from
    // passing as a name the user gave.
    combo->setCurrentIndex(-1);
    combo->setEditText(QString());
    return combo;
}

// Closes as accepted only when Check refuses nothing. After a refusal, Yes closes the dialog as
// rejected and No leaves it open with its contents unchanged.
void CZutaiDlg::accept() {
    const char* refusal = Check();
    if (refusal == nullptr) {
        QDialog::accept();
        return;
    }
    // With no handler set, the dialog simply stays open. Calling QDialog::reject makes the outcome
    // the same as Cancel for the caller.
    if (askLeave && askLeave(U(refusal))) QDialog::reject();
}

// ---------------------------------------------------------------------------------------------

CZutaiDigit::CZutaiDigit(const DigitFields& fields, const QStringList& tags, QWidget* parent)
    : CZutaiDlg(config_text::kDigitCaption, parent) {
    tag_ = NameCombo(tags);
    type_ = new QComboBox(this);
    for (const char* t : config_text::kDigitTypes) type_->addItem(U(t));
    width_ = new QLineEdit(this);
    // The validator limits typing only; it lets the field stay empty, and setText bypasses it, so
    // a loaded width of 120 is shown and then refused by CheckDigit. The 99 matches kMaxDigits
    // there and must change with it.
    width_->setValidator(new QIntValidator(0, 99, width_));
    decimals_ = new QLineEdit(this);
    decimals_->setValidator(new QIntValidator(0, 99, decimals_));
    colour_ = ColourCombo();
    smallFont_ = new QCheckBox(U(config_text::kSmallFont), this);
    form_->addRow(U(config_text::kTag), tag_);
    form_->addRow(U(config_text::kType), type_);
    form_->addRow(U(config_text::kWidth), width_);
    form_->addRow(U(config_text::kDecimals), decimals_);
    form_->addRow(U(config_text::kColour), colour_);
    form_->addRow(QString(), smallFont_);
    AddButtons();
    // Must come after all widgets exist, since setFields writes to each of them.
    setFields(fields);
}

// Hands over the raw texts; trimming and number parsing are left to CheckDigit.
DigitFields CZutaiDigit::fields() const {
    DigitFields f;
    f.tag = S(tag_->currentText());
    f.type = type_->currentIndex();
    f.width = S(width_->text());
    f.decimals = S(decimals_->text());
    f.colour = NumberOf(colour_);
    f.smallFont = smallFont_->isChecked();
    return f;
}

void CZutaiDigit::setFields(const DigitFields& f) {
    // Sets the text rather than looking for a list entry, so a tag missing from the list still
    // appears.
    tag_->setEditText(U(f.tag));
    // A type of -1 leaves the combo without a choice, which fields() reads back as -1.
    type_->setCurrentIndex(f.type);
    width_->setText(U(f.width));
    decimals_->setText(U(f.decimals));
    ChooseNumber(colour_, f.colour);
    smallFont_->setChecked(f.smallFont);
}

const char* CZutaiDigit::Check() {
    Checked<ZdtDigit> c = CheckDigit(fields());
    // Assigned on refusal too, so parameters from an earlier successful check do not linger.
    params_ = c.params;
    return c.refusal;
}

// ---------------------------------------------------------------------------------------------

CZutaiBar::CZutaiBar(const BarFields& fields, const QStringList& tags, QWidget* parent)
    : CZutaiDlg(config_text::kBarCaption, parent) {
    tag_ = NameCombo(tags);
    upper_ = new QLineEdit(this);
    // Negative limits can be typed, but CheckBar replaces them: an upper limit of -5 becomes 100,
    // a lower one 0.
    upper_->setValidator(new QIntValidator(-999999999, 999999999, upper_));
    lower_ = new QLineEdit(this);
    lower_->setValidator(new QIntValidator(-999999999, 999999999, lower_));
    marker_ = ColourCombo();
    liquid_ = ColourCombo();
    blank_ = ColourCombo();
    show_ = new QComboBox(this);
    for (const char* t : config_text::kBarShows) show_->addItem(U(t));
    form_->addRow(U(config_text::kTag), tag_);
    form_->addRow(U(config_text::kUpper), upper_);
    form_->addRow(U(config_text::kLower), lower_);
    form_->addRow(U(config_text::kMarker), marker_);
    form_->addRow(U(config_text::kLiquid), liquid_);
    form_->addRow(U(config_text::kBlank), blank_);
    form_->addRow(U(config_text::kShow), show_);
    AddButtons();
    setFields(fields);
}

BarFields CZutaiBar::fields() const {
    BarFields f;
    f.tag = S(tag_->currentText());
    f.upper = S(upper_->text());
    f.lower = S(lower_->text());
    // A combo without a choice gives 0 here, and CheckBar then falls back to 1 for the marker, 5
    // for the liquid and 16 for the blank part.
    f.marker = NumberOf(marker_);
    f.liquid = NumberOf(liquid_);
    f.blank = NumberOf(blank_);
    f.show = show_->currentIndex();
    return f;
}

void CZutaiBar::setFields(const BarFields& f) {
    tag_->setEditText(U(f.tag));
    upper_->setText(U(f.upper));
    lower_->setText(U(f.lower));
    ChooseNumber(marker_, f.marker);
    ChooseNumber(liquid_, f.liquid);
    ChooseNumber(blank_, f.blank);
    // Unlike the read-out's type, this choice is never left open: any value but 1 selects the
    // first entry.
    show_->setCurrentIndex(f.show == 1 ? 1 : 0);
}

const char* CZutaiBar::Check() {
    Checked<ZdtBar> c = CheckBar(fields());
    params_ = c.params;
    return c.refusal;
}

// ---------------------------------------------------------------------------------------------

CZutaiJump::CZutaiJump(const JumpFields& fields, const QStringList& targets, QWidget* parent)
    : CZutaiDlg(config_text::kJumpCaption, parent) {
    target_ = NameCombo(targets);
    nonPopup_ = new QCheckBox(U(config_text::kNonPopup), this);
    form_->addRow(U(config_text::kJumpTo), target_);
    form_->addRow(QString(), new QLabel(U(config_text::kJumpHint), this));
    form_->addRow(QString(), nonPopup_);
    AddButtons();
    setFields(fields);
}

JumpFields CZutaiJump::fields() const {
    // The values are matched by position, so they must follow the member order of JumpFields.
    return JumpFields{S(target_->currentText()), nonPopup_->isChecked()};
}

void CZutaiJump::setFields(const JumpFields& f) {
    target_->setEditText(U(f.target));
    nonPopup_->setChecked(f.nonPopup);
}

const char* CZutaiJump::Check() {
    Checked<ZdtJump> c = CheckJump(fields());
    params_ = c.params;
    return c.refusal;
}

// ---------------------------------------------------------------------------------------------

CZutaiModifier::CZutaiModifier(const ModifierFields& fields, const QStringList& tags,
                               QWidget* parent)
    : CZutaiDlg(config_text::kModifierCaption, parent) {
    tag_ = NameCombo(tags);
    base_ = ColourCombo();
    inactive_ = ColourCombo();
    active_ = ColourCombo();
    blink_ = new QCheckBox(U(config_text::kBlink), this);
    form_->addRow(U(config_text::kTag), tag_);
    form_->addRow(U(config_text::kBase), base_);
    form_->addRow(U(config_text::kInactive), inactive_);
    form_->addRow(U(config_text::kActive), active_);
    form_->addRow(QString(), blink_);
    AddButtons();
    setFields(fields);
}

ModifierFields CZutaiModifier::fields() const {
    ModifierFields f;
    f.tag = S(tag_->currentText());
    // An unchosen colour arrives as 0 and is not refused; CheckModifier puts in 3, 4 or 5 for
    // base, inactive and active.
    f.base = NumberOf(base_);
    f.inactive = NumberOf(inactive_);
    f.active = NumberOf(active_);
    f.blink = blink_->isChecked();
    return f;
}

void CZutaiModifier::setFields(const ModifierFields& f) {
    tag_->setEditText(U(f.tag));
    ChooseNumber(base_, f.base);
    ChooseNumber(inactive_, f.inactive);
    ChooseNumber(active_, f.active);
    blink_->setChecked(f.blink);
}

const char* CZutaiModifier::Check() {
    Checked<ZdtModifier> c = CheckModifier(fields());
    params_ = c.params;
    return c.refusal;
}

// ---------------------------------------------------------------------------------------------

CZutaiBianzi::CZutaiBianzi(const BianziFields& fields, const QStringList& tags, QWidget* parent)
    : CZutaiDlg(config_text::kBianziCaption, parent) {
    tag_ = NameCombo(tags);
    QStringList presets0;
    // The presets are texts of the screen file: as they are.
    for (const char* t : config_text::kText0Presets) presets0 << QString::fromUtf8(t);
    QStringList presets1;
    for (const char* t : config_text::kText1Presets) presets1 << QString::fromUtf8(t);
    // Both texts can be typed freely besides the presets. The preset "A C" has two words, which
    // CheckBianzi allows for text1 but not for text0.
    text0_ = NameCombo(presets0);
    text1_ = NameCombo(presets1);
    colour0_ = ColourCombo();
    colour1_ = ColourCombo();
    form_->addRow(U(config_text::kTag), tag_);
    form_->addRow(U(config_text::kText0), text0_);
    form_->addRow(U(config_text::kText1), text1_);
    form_->addRow(U(config_text::kColour0), colour0_);
    form_->addRow(U(config_text::kColour1), colour1_);
    AddButtons();
    setFields(fields);
}

BianziFields CZutaiBianzi::fields() const {
    BianziFields f;
    f.tag = S(tag_->currentText());
    f.text0 = S(text0_->currentText());
    f.text1 = S(text1_->currentText());
    f.colour0 = NumberOf(colour0_);
    f.colour1 = NumberOf(colour1_);
    return f;
}

void CZutaiBianzi::setFields(const BianziFields& f) {
    tag_->setEditText(U(f.tag));
    text0_->setEditText(U(f.text0));
    // Shows the text as loaded; if it has two words with several blanks between them, they shrink
    // to one only when CheckBianzi builds the parameters.
    text1_->setEditText(U(f.text1));
    ChooseNumber(colour0_, f.colour0);
    ChooseNumber(colour1_, f.colour1);
}

const char* CZutaiBianzi::Check() {
    // Works on a fresh copy of the widgets' contents, so each OK after a refusal judges what is on
    // screen now.
    Checked<ZdtBianzi> c = CheckBianzi(fields());
    params_ = c.params;
    return c.refusal;
}

} // namespace kestro::torq
