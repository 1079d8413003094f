#pragma once

#include "app/widgets.h"

#include <QWidget>

class QGroupBox;
class QLineEdit;
class QPushButton;

namespace vorlo {

class TForm1;

// The EEPROM editor: patches single bytes and lists address ranges into the
// main window's log. Created hidden at start-up; closing it only hides it.
class TForm2 : public QWidget {
    Q_OBJECT
public:
    explicit TForm2(TForm1& main, QWidget* parent = nullptr);

    QGroupBox* gbWrite = nullptr;
    QLineEdit* edAdress = nullptr;
    UpDown* udAdress = nullptr;
    QLineEdit* edData = nullptr;
    UpDown* udData = nullptr;
    QPushButton* bWrite = nullptr;

    QGroupBox* GroupBox1 = nullptr;
    QLineEdit* edAdrStart = nullptr;
    UpDown* udAdrStart = nullptr;
    QLineEdit* edAdrEnd = nullptr;
    UpDown* udAdrEnd = nullptr;
    QPushButton* bRead = nullptr;

    void bWriteClick();
    void bReadClick();
    void udAdrStartClick();

private:
    TForm1& main_;
};

} // namespace vorlo
