#pragma once
// One entry window under test on a fixture (Base): opened by open(), closed
// after each test, with lookups of its controls by name.

#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QString>
#include <QWidget>

template <class Base, class Form>
class EntryFormTest : public Base {
protected:
    Form form{this->st};
    QWidget* w = nullptr;

    void open() { w = this->show(form); }
    void TearDown() override {
        form.unload();
        Base::TearDown();
    }

    QLineEdit* box(const char* name) { return form.template control<QLineEdit>(QString::fromLatin1(name)); }
    QComboBox* combo(const char* name) { return form.template control<QComboBox>(QString::fromLatin1(name)); }
    void save() { form.template control<QPushButton>(QStringLiteral("cmdSave"))->click(); }
};
