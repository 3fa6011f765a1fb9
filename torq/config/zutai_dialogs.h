#pragma once
// The element editors of configuration mode: CZutaiDigit ("组态：数字"), CZutaiBar ("组态：棒图"),
// CZutaiJump ("组态：跳转"), CZutaiModifier ("组态：变色") and CZutaiBianzi ("组态：变字"). Each
// opens on one element's parameters (editor_checks.h fills and checks the fields); OK runs the
// check: passed, the parameters are kept for the caller and the editor closes accepted; refused,
// the editor asks the refusal with Yes/No (caption "错误"): Yes closes it without storing
// (rejected), No returns to it. Cancel changes nothing.

#include <functional>
#include <optional>
#include <vector>

#include <QDialog>
#include <QString>
#include <QStringList>

#include "torq/config/editor_checks.h"

class QCheckBox;
class QComboBox;
class QFormLayout;
class QLineEdit;

namespace kestro::torq {

class CZutaiDlg : public QDialog {
    Q_OBJECT
public:
    // Asks the refusal text (UTF-8); true for Yes. By default a Yes/No box captioned "错误".
    std::function<bool(const QString& text)> askLeave;
    // OK: checks the fields (see above).
    void accept() override;

protected:
    CZutaiDlg(const char* caption, QWidget* parent);
    // Checks the fields and keeps the parameters; the refusal text, or nullptr when passed.
    virtual const char* Check() = 0;
    // The OK and Cancel buttons below the fields.
    void AddButtons();
    // A combo of the 16 palette colours, entries "1".."16" (index number - 1).
    QComboBox* ColourCombo();
    // An editable combo offering `names` (UTF-8).
    QComboBox* NameCombo(const QStringList& names);

    QFormLayout* form_ = nullptr;
};

class CZutaiDigit : public CZutaiDlg {
    Q_OBJECT
public:
    // `tags`: the names offered for the tag (regulators, gauges, manual operators, switches).
    CZutaiDigit(const DigitFields& fields, const QStringList& tags, QWidget* parent = nullptr);
    DigitFields fields() const;
    void setFields(const DigitFields& f);
    const std::optional<ZdtDigit>& params() const { return params_; }

protected:
    const char* Check() override;

private:
    QComboBox* tag_;
    QComboBox* type_;
    QLineEdit* width_;
    QLineEdit* decimals_;
    QComboBox* colour_;
    QCheckBox* smallFont_;
    std::optional<ZdtDigit> params_;
};

class CZutaiBar : public CZutaiDlg {
    Q_OBJECT
public:
    CZutaiBar(const BarFields& fields, const QStringList& tags, QWidget* parent = nullptr);
    BarFields fields() const;
    void setFields(const BarFields& f);
    const std::optional<ZdtBar>& params() const { return params_; }

protected:
    const char* Check() override;

private:
    QComboBox* tag_;
    QLineEdit* upper_;
    QLineEdit* lower_;
    QComboBox* marker_;
    QComboBox* liquid_;
    QComboBox* blank_;
    QComboBox* show_;
    std::optional<ZdtBar> params_;
};

class CZutaiJump : public CZutaiDlg {
    Q_OBJECT
public:
    // `targets`: element and screen names and "BKPage", "FFPage", "PageFirst".
    CZutaiJump(const JumpFields& fields, const QStringList& targets, QWidget* parent = nullptr);
    JumpFields fields() const;
    void setFields(const JumpFields& f);
    const std::optional<ZdtJump>& params() const { return params_; }

protected:
    const char* Check() override;

private:
    QComboBox* target_;
    QCheckBox* nonPopup_;
    std::optional<ZdtJump> params_;
};

class CZutaiModifier : public CZutaiDlg {
    Q_OBJECT
public:
    CZutaiModifier(const ModifierFields& fields, const QStringList& tags,
                   QWidget* parent = nullptr);
    ModifierFields fields() const;
    void setFields(const ModifierFields& f);
    const std::optional<ZdtModifier>& params() const { return params_; }

protected:
    const char* Check() override;

private:
    QComboBox* tag_;
    QComboBox* base_;
    QComboBox* inactive_;
    QComboBox* active_;
    QCheckBox* blink_;
    std::optional<ZdtModifier> params_;
};

class CZutaiBianzi : public CZutaiDlg {
    Q_OBJECT
public:
    CZutaiBianzi(const BianziFields& fields, const QStringList& tags, QWidget* parent = nullptr);
    BianziFields fields() const;
    void setFields(const BianziFields& f);
    const std::optional<ZdtBianzi>& params() const { return params_; }

protected:
    const char* Check() override;

private:
    QComboBox* tag_;
    QComboBox* text0_;
    QComboBox* text1_;
    QComboBox* colour0_;
    QComboBox* colour1_;
    std::optional<ZdtBianzi> params_;
};

} // namespace kestro::torq
