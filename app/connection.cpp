// "Verbinden" and "Trennen": the control-line power-ups and the identify.

#include "app/FormMain.h"
#include "app/window_texts.h"
#include "link/control_lines.h"
#include "link/link_channel.h"
#include "protocol/connect.h"

#include <QLabel>
#include <QPushButton>

namespace vorlo {

void TForm1::ShowVersionLabels(std::uint8_t firmwareVersion, std::uint16_t hardwareId,
                               std::uint8_t requiredManagerVersion)
{
    lblVersion->setText(QString::fromStdString(VersionText(firmwareVersion)));
    lblWVer->setText(QString::fromStdString(RequiredVersionText(requiredManagerVersion)));
    lblID->setText(QStringLiteral("ID:") + QString::number(hardwareId));
    // Only the hardware with a vibration motor offers the setting.
    rgVibration->setVisible(hardwareId == 5001);
}

void TForm1::bbConnectClick()
{
    EnsureLinkOpen();
    if (LinkHandle == 0) return; // cbCom has turned red; that is the whole report
    CommandModePowerUp(*link_, LinkHandle);
    const auto answer = IdentifyDevice(*link_, LinkHandle, DataOutput);
    // Without an answer the labels and buttons keep their present state and no read starts.
    if (!answer) return;
    ShowVersionLabels(answer->firmwareVersion, answer->hardwareId, answer->requiredManagerVersion);
    // bbSend is not in this list, so this step leaves it as it was.
    for (QWidget* w : std::initializer_list<QWidget*>{bbRead, bbUpdate, bbKal, bbTest, sbAbfrage, bbReadVersion,
                                                      bbConnect, bbDisconnect, bInfo})
        w->setEnabled(true);
    LinkPause(*link_, LinkHandle, 250);
    // Set before the call, so that the read started on the next line already sees it.
    QuietRead = true;
    bbReadClick();
}

void TForm1::bbDisconnectClick()
{
    EnsureLinkOpen();
    if (LinkHandle == 0) return;
    DisconnectDevice(*link_, LinkHandle);
    // The buttons go off whatever DisconnectDevice did. bbConnect is left alone, so a new
    // connection can be started from here.
    for (QWidget* w :
         std::initializer_list<QWidget*>{bbRead, bbSend, bbKal, bbTest, sbAbfrage, bbReadVersion, bInfo})
        w->setEnabled(false);
    // This enables the window itself. Controls switched off one by one above stay off, because Qt
    // remembers an explicit disable on each child.
    setEnabled(true);
}

} // namespace vorlo
