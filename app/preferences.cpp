/*
 * Keeps the user's preferences in a QSettings store that outlasts the run. A load first makes sure
 * the store exists, then starts from the defaults in Preferences and replaces a field only when
 * its key is present and readable, so one bad entry costs just that field. ReadDword and ReadText
 * do this filtering and return nullopt for an entry to skip. Saving works on the caller's store,
 * while WritePreference opens its own for a single value; both sync before they return.
 */
#include "app/preferences.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSettings>
#include <QVariant>

#include <limits>
#include <optional>

namespace vorlo {

namespace {

// A 32-bit registry integer: signed or unsigned text both fit, the bits are
// what counts. Anything else (text, lists, numbers past 32 bits) is unreadable.
std::optional<std::uint32_t> ReadDword(QSettings& store, const QString& key)
{
    if (!store.contains(key)) return std::nullopt;
    const QVariant v = store.value(key);
    if (v.typeId() == QMetaType::QStringList) return std::nullopt;
    bool ok = false;
    const qlonglong x = v.toLongLong(&ok);
    if (!ok || x < std::numeric_limits<std::int32_t>::min() ||
        x > static_cast<qlonglong>(std::numeric_limits<std::uint32_t>::max()))
        return std::nullopt;
    // Negative values wrap modulo 2^32: -1 becomes 0xFFFFFFFF, and the cast to int32 in
    // LoadPreferences turns it back into -1 for ComPortIndex.
    return static_cast<std::uint32_t>(x);
}

std::optional<QString> ReadText(QSettings& store, const QString& key)
{
    if (!store.contains(key)) return std::nullopt;
    const QVariant v = store.value(key);
    // An unquoted comma in an INI-style store makes QSettings return a list; such a text counts as
    // missing.
    if (v.typeId() == QMetaType::QStringList || !v.canConvert<QString>()) return std::nullopt;
    return v.toString();
}

const char* const kTesterKeys[3] = {"edP1", "edP2", "edP3"};

} // namespace

std::unique_ptr<QSettings> OpenPreferenceStore()
{
    return std::make_unique<QSettings>(QSettings::NativeFormat, QSettings::UserScope,
                                       kPreferencesOrganisation, kPreferencesApplication);
}

void CreatePreferenceKey(QSettings& store)
{
#ifdef Q_OS_WIN
    // A value written and removed again leaves the registry key behind.
    if (store.allKeys().isEmpty()) {
        // The check for an empty store protects a saved Warning, which the remove would otherwise
        // delete.
        store.setValue(QStringLiteral("Warning"), 1);
        store.remove(QStringLiteral("Warning"));
        store.sync();
    }
#else
    // QSettings writes its file only once it holds a value; an empty one is a
    // valid, empty store.
    const QFileInfo file(store.fileName());
    // WriteOnly truncates, so an existing file has to leave here, before the open below.
    if (store.format() != QSettings::NativeFormat || file.exists()) return;
    QDir().mkpath(file.absolutePath());
    QFile f(file.absoluteFilePath());
    f.open(QIODevice::WriteOnly);
#endif
}

Preferences LoadPreferences(QSettings& store)
{
    CreatePreferenceKey(store);
    Preferences p;
    if (auto v = ReadDword(store, "ComPort")) p.comPort = *v;
    if (auto v = ReadDword(store, "ComPortIndex")) p.comPortIndex = static_cast<std::int32_t>(*v);
    if (auto v = ReadDword(store, "Warning")) p.warnings = *v != 0;
    if (auto v = ReadDword(store, "Admin")) p.admin = *v != 0;
    for (int i = 0; i < 16; ++i) {
        // Only the low byte is kept: 300 (0x12C) loads as 0x2C, which is 44.
        if (auto v = ReadDword(store, QString::number(i)))
            p.block[static_cast<size_t>(i)] = static_cast<std::uint8_t>(*v & 0xFF);
    }
    for (int i = 0; i < 3; ++i) {
        if (auto v = ReadText(store, kTesterKeys[i])) p.testers[static_cast<size_t>(i)] = *v;
    }
    return p;
}

void SavePreferences(QSettings& store, const Preferences& prefs)
{
    store.setValue("ComPort", static_cast<uint>(prefs.comPort));
    store.setValue("ComPortIndex", static_cast<int>(prefs.comPortIndex));
    for (int i = 0; i < 16; ++i)
        store.setValue(QString::number(i), static_cast<int>(prefs.block[static_cast<size_t>(i)]));
    for (int i = 0; i < 3; ++i) store.setValue(kTesterKeys[i], prefs.testers[static_cast<size_t>(i)]);
    store.sync();
}

void WritePreference(const char* name, int value)
{
    auto store = OpenPreferenceStore();
    store->setValue(name, value);
    store->sync();
}

} // namespace vorlo
