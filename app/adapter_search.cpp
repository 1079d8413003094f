// Adapter discovery and selection, and the lazy open of the link.

#include "app/FormMain.h"
#include "app/window_texts.h"
#include "link/adapter_search.h"
#include "link/link_channel.h"

#include <QComboBox>
#include <QPushButton>

#include <vector>

namespace vorlo {

void TForm1::bbSearchComClick()
{
    if (LinkHandle != 0) {
        CloseLink(*link_, LinkHandle);
        LinkHandle = 0;
    }
    // The core writes the report lines (header, count, one per adapter, dashes).
    const std::vector<AdapterEntry> adapters = SearchAdapters(link_->driver, *log_);
    cbCom->clear();
    for (const AdapterEntry& a : adapters) cbCom->addItem(QString::number(a.portId));
    // Qt selects the first item it is given; the list starts without a choice.
    cbCom->setCurrentIndex(-1);

    if (cbCom->count() == 0) {
        for (QWidget* w : std::initializer_list<QWidget*>{bbRead, bbSend, bbUpdate, bbKal, bbTest,
                                                          sbAbfrage, bbReadVersion, bbDisconnect,
                                                          bbConnect, bInfo})
            w->setEnabled(false);
        SetComColour(ComColour::Normal);
        return;
    }
    if (cbCom->currentIndex() < 0) {
        cbCom->setCurrentIndex(0);
        cbComChange();
    }
    for (QWidget* w : std::initializer_list<QWidget*>{bbUpdate, bbConnect, bbDisconnect})
        w->setEnabled(true);
}

void TForm1::cbComChange()
{
    if (LinkHandle != 0) {
        CloseLink(*link_, LinkHandle);
        LinkHandle = 0;
    }
    if (cbCom->currentIndex() < 0) return;
    bool ok = false;
    const uint portId = cbCom->currentText().toUInt(&ok);
    if (ok) SelectedPortId = portId;
}

void TForm1::EnsureLinkOpen()
{
    if (LinkHandle != 0) return;
    LinkHandle = OpenLink(*link_, SelectedPortId, kLinkBaud);
    SetComColour(LinkHandle != 0 ? ComColour::Normal : ComColour::Red);
}

} // namespace vorlo
