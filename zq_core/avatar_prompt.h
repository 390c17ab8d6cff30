#pragma once

#include "zq_core/avatar_spec.h"

#include <QString>
#include <QStringList>

namespace zq {

// The text a user copies into an outside image tool: it asks for exactly the picture the
// normaliser expects (one full-body character on a transparent or plain white background, of the
// size and proportions the rules set). Built afresh each time; nothing is cached.
class AvatarPrompt {
public:
    explicit AvatarPrompt(AvatarSpec spec);

    // Raises AvatarSpecError when the rules have no usable pose or no style.
    QString build(const QString &description, const QString &styleId, bool withReference) const;
    static QStringList tips();

    const AvatarSpec &spec() const { return _spec; }

private:
    AvatarSpec _spec;
};

} // namespace zq
