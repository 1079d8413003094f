// The least Qt window that shows the fault of an empty field: a line edit and
// a spin box with their values, in the application's default font, and
// nothing of this tool's code but the ink check. Run under Wine it tells a
// fault of Qt and Wine apart from one of ours; it prints the face Qt chose
// and exits 1 when a value is not to be seen.

#include "tests/app/text_ink.h"

#include <QApplication>
#include <QFontInfo>
#include <QLineEdit>
#include <QSpinBox>
#include <QWidget>

#include <cstdio>

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    QWidget window;
    window.resize(220, 80);
    auto* edit = new QLineEdit(QStringLiteral("150 ms"), &window);
    edit->setObjectName(QStringLiteral("edit"));
    edit->setGeometry(10, 10, 90, 24);
    auto* spin = new QSpinBox(&window);
    spin->setObjectName(QStringLiteral("spin"));
    spin->setRange(0, 500);
    spin->setValue(150);
    spin->setGeometry(110, 10, 90, 24);
    window.show();
    QApplication::processEvents();

    const QFontInfo face(edit->font());
    std::printf("font: \"%s\", %d px (asked for \"%s\")\n", face.family().toUtf8().constData(), face.pixelSize(),
                edit->font().family().toUtf8().constData());
    const std::vector<std::string> missing = vorlo::test::MissingTexts(&window);
    for (const std::string& m : missing) std::printf("text not shown: %s\n", m.c_str());
    if (missing.empty()) std::printf("every text shown\n");
    return missing.empty() ? 0 : 1;
}
