/*
 * Declares the about box: form() hands out the generated widgets for callers to read, and
 * versionText is static, so it needs no open box.
 */
#pragma once
// The server's about box.

#include <QDialog>

#include <memory>

namespace Ui {
class frmAbout;
}

namespace server {

class frmAbout : public QDialog {
    Q_OBJECT
public:
    explicit frmAbout(QWidget* owner);
    ~frmAbout() override;

    Ui::frmAbout* form() const { return ui.get(); }
    static QString versionText();

public slots:
    void cmdOK_Click();

private:
    void Form_Load();
    std::unique_ptr<Ui::frmAbout> ui;
};

}  // namespace server
