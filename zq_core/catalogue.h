#pragma once

#include <QList>
#include <QString>
#include <QStringList>

#include <optional>
#include <stdexcept>

namespace zq {

// One gesture a user can send.
struct Gesture {
    QString id;              // carried by moments on the wire; compared exactly
    QString title;           // tile and menu name
    QString message;         // the moment's text when the user types none
    bool partnerOnly = false; // offered only in the partner's chat
    QString motion = QStringLiteral("sway"); // how a picture avatar moves while playing it
    QString effect;          // particle emoji drawn with it; empty for none

    friend bool operator==(const Gesture &, const Gesture &) = default;
};

// One full-window scene that can ride along with a moment.
struct Spark {
    QString id;
    QString title;
    QString detail;        // shown when the moment has no text of its own
    bool special = false;  // a sealed moment carrying it is labelled "special"
    QStringList palette;   // six hex digits each: card, background, ink

    friend bool operator==(const Spark &, const Spark &) = default;
};

// The catalogue file is broken; the message names the entry and the key.
class CatalogueError : public std::runtime_error {
public:
    explicit CatalogueError(const QString &what) : std::runtime_error(what.toStdString()) {}
};

// The fixed vocabulary of moments, read once at start-up from "shared/catalogue.json".
class Catalogue {
public:
    static const QStringList defaultPalette; // "FFF5E8", "D8EACD", "714A57"

    // Raises CatalogueError on anything the format does not allow; repairs and skips nothing.
    static Catalogue fromJson(const QString &text);
    // Reads the file at `path`; an unreadable file raises CatalogueError too.
    static Catalogue fromFile(const QString &path);
    // The shipped catalogue, found with findAsset("shared/catalogue.json").
    static Catalogue loadDefault();

    const QList<Gesture> &gestures() const { return _gestures; }
    const QList<Spark> &sparks() const { return _sparks; }

    // The first entry with exactly that id (case-sensitive), or nothing.
    std::optional<Gesture> gesture(const QString &id) const;
    std::optional<Spark> spark(const QString &id) const;
    bool isSpecial(const QString &sparkId) const;

    // Partner: partner-only gestures first, then the others, each in file order.
    // Not partner: only the gestures that are not partner-only.
    QList<Gesture> gesturesFor(bool partner) const;

private:
    QList<Gesture> _gestures;
    QList<Spark> _sparks;
};

} // namespace zq
