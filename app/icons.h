#pragma once

#include <QColor>
#include <QIcon>
#include <QPixmap>

namespace vorlo::icons {

// Pictures of the window, drawn here so the program ships no image files.
QIcon App();
QIcon Search();
QIcon Connect();
QIcon Disconnect();
QIcon Read();
QIcon Send();
QIcon Poll();
QIcon Load();
QIcon Save();
QIcon Update();
QIcon Test();
QIcon Calibrate();
QIcon ReadVersion();

// Status pictures, drawn for the size they are shown at.
QPixmap ChannelBar(const QColor& colour, QSize size);
QPixmap Input(int number, QSize size);
QPixmap Button(QSize size);
QPixmap Output(QSize size);

} // namespace vorlo::icons
