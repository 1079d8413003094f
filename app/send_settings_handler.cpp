// "Übertragen": the editor's settings into the device, proven by a read-back.

#include "app/FormMain.h"
#include "app/ui_seam.h"
#include "app/window_texts.h"
#include "common/translate.h"
#include "settings/send_settings.h"

#include <QProgressBar>

namespace vorlo {

void TForm1::bbSendClick()
{
    if (WarningsEnabled &&
        !ui_.AskYesNo(this, QStringLiteral("Info"), Q(Tr("ACHTUNG:\nSollen alle Einstellungen übertragen werden ?\n"))))
        return;
    EnsureLinkOpen();
    if (LinkHandle != 0) {
        log_->Clear();
        bbSend->setEnabled(false);
        pbAktiv->setMaximum(15);
        pbAktiv->show();
        // The controls must reach the block first, since Block() in the next call supplies what is
        // sent.
        set_var();
        SendSettings(*link_, LinkHandle, Block(), [this](int a) { pbAktiv->setValue(a); },
                     [this] {
                         // Set on each call because ReadAll clears both flags; VerifyRead keeps it
                         // from showing the record, which would replace the block and the controls
                         // with the device's values.
                         QuietRead = true;
                         VerifyRead = true;
                         return ReadAll();
                     });
    }
    pbAktiv->hide();
    bbSend->setEnabled(true);
}

} // namespace vorlo
