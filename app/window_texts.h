#pragma once

#include "common/translate.h"

#include <QString>

#include <string>

class QWidget;

namespace vorlo {

// Core texts are UTF-8.
inline QString Q(const std::string& text) { return QString::fromStdString(text); }

// The window's captions, hints and items are built with their German texts,
// which are also their message ids; each control remembers its ids so that
// TranslateWindow can show the catalogue's texts once the language is chosen.
// Callers pass the ids through TrNoop so that xgettext finds them.
void SetCaption(QWidget* control, const char* msgid);
void SetHint(QWidget* control, const char* msgid);

// The name a screen reader says for a control that has no caption of its own
// and sits in a grid: its row's caption (without the arrows drawn after it)
// and what its column stands for, "Taster Ein: LED rot". Set by
// TranslateWindow.
void SetGridName(QWidget* control, const char* rowMsgid, const char* columnMsgid);

// Replaces every remembered caption, hint and grid name below (and including) root by
// its translation.
void TranslateWindow(QWidget* root);

} // namespace vorlo
