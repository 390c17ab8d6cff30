/*
 * Builds a tree of JSON values and writes it as compact bytes. Each value has a kind that says
 * which of its fields counts; an object keeps its keys and values in two parallel lists, which
 * insert changes together so that one index means the same member in both. toJson starts write at
 * the root, and write calls itself for the children, all appending to one buffer. A wrapped
 * QJsonValue is walked the same way at writing time.
 */
#include "zq_core/ordered_json.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLocale>

#include <cmath>

namespace zq {

OrderedJson::OrderedJson(bool value) : _kind(Kind::boolean), _bool(value) {}
OrderedJson::OrderedJson(int value) : _kind(Kind::integer), _int(value) {}
OrderedJson::OrderedJson(qint64 value) : _kind(Kind::integer), _int(value) {}
OrderedJson::OrderedJson(double value) : _kind(Kind::real), _double(value) {}
OrderedJson::OrderedJson(const QString &value) : _kind(Kind::string), _string(value) {}
// Without this overload a string literal would become a bool, since pointer to bool is a standard
// conversion and is preferred to the one through QString.
OrderedJson::OrderedJson(const char *value) : _kind(Kind::string), _string(QString::fromUtf8(value)) {}
OrderedJson::OrderedJson(const QJsonValue &value) : _kind(Kind::raw), _raw(value) {}

OrderedJson OrderedJson::object(std::initializer_list<std::pair<QString, OrderedJson>> members)
{
    OrderedJson o;
    o._kind = Kind::object;
    // Going through insert settles repeated keys: a:1, b:2, a:3 is written as {"a":3,"b":2}, with
    // the first position and the last value.
    for (const auto &[key, value] : members)
        o.insert(key, value);
    return o;
}

OrderedJson OrderedJson::array(std::initializer_list<OrderedJson> items)
{
    OrderedJson a;
    a._kind = Kind::array;
    a._values.assign(items.begin(), items.end());
    return a;
}

OrderedJson &OrderedJson::insert(const QString &key, OrderedJson value)
{
    // The value must come from object(); a default-constructed null does not turn into an object
    // on its first insert. Q_ASSERT checks this only in builds that keep asserts.
    Q_ASSERT(_kind == Kind::object);
    // A linear search, so the cost of each insert grows with the number of members.
    const qsizetype at = _keys.indexOf(key);
    if (at >= 0) {
        _values[static_cast<size_t>(at)] = std::move(value);
    } else {
        _keys << key;
        _values.push_back(std::move(value));
    }
    return *this;
}

OrderedJson &OrderedJson::append(OrderedJson value)
{
    Q_ASSERT(_kind == Kind::array);
    _values.push_back(std::move(value));
    return *this;
}

QByteArray OrderedJson::toJson() const
{
    QByteArray out;
    write(out);
    return out;
}

void writeJsonString(QByteArray &out, const QString &text)
{
    static const char hex[] = "0123456789abcdef";
    out += '"';
    // In UTF-8 the bytes of a multi-byte character are all 0x80 or above, so none of them can
    // match an escape below and they are copied unchanged.
    const QByteArray utf8 = text.toUtf8();
    for (const char c : utf8) {
        const auto u = static_cast<unsigned char>(c);
        switch (c) {
        case '"': out += "\\\""; break;
        case '\\': out += "\\\\"; break;
        case '\b': out += "\\b"; break;
        case '\f': out += "\\f"; break;
        case '\n': out += "\\n"; break;
        case '\r': out += "\\r"; break;
        case '\t': out += "\\t"; break;
        default:
            if (u < 0x20) {
                out += "\\u00";
                out += hex[u >> 4];
                out += hex[u & 0xF];
            } else {
                out += c;
            }
        }
    }
    out += '"';
}

static void writeDouble(QByteArray &out, double d)
{
    if (!std::isfinite(d)) {
        out += "null"; // JSON has no NaN or infinity
        return;
    }
    // Whole numbers below 2^53 are written as integers, so 3.0 gives 3 and -0.0 gives 0. The bound
    // also keeps the cast within qint64; larger values take the general form below, such as 1e+20.
    if (d == std::trunc(d) && std::fabs(d) < 9007199254740992.0) {
        out += QByteArray::number(static_cast<qint64>(d));
        return;
    }
    // The fewest digits that read back as the same double: 0.1 stays 0.1.
    out += QByteArray::number(d, 'g', QLocale::FloatingPointShortest);
}

void OrderedJson::write(QByteArray &out) const
{
    switch (_kind) {
    case Kind::null: out += "null"; return;
    case Kind::boolean: out += _bool ? "true" : "false"; return;
    case Kind::integer: out += QByteArray::number(_int); return;
    case Kind::real: writeDouble(out, _double); return;
    case Kind::string: writeJsonString(out, _string); return;
    case Kind::array:
        out += '[';
        for (size_t i = 0; i < _values.size(); ++i) {
            if (i)
                out += ',';
            _values[i].write(out);
        }
        out += ']';
        return;
    case Kind::object:
        out += '{';
        for (qsizetype i = 0; i < _keys.size(); ++i) {
            if (i)
                out += ',';
            writeJsonString(out, _keys[i]);
            out += ':';
            _values[static_cast<size_t>(i)].write(out);
        }
        out += '}';
        return;
    case Kind::raw:
        switch (_raw.type()) {
        case QJsonValue::Null:
        // Undefined is what looking up an absent key gives; writing null for it keeps the output
        // valid JSON.
        case QJsonValue::Undefined: out += "null"; return;
        case QJsonValue::Bool: out += _raw.toBool() ? "true" : "false"; return;
        // QJsonValue reports integers as Double too, so a decoded 5 comes this way and is written
        // as 5.
        case QJsonValue::Double: writeDouble(out, _raw.toDouble()); return;
        case QJsonValue::String: writeJsonString(out, _raw.toString()); return;
        case QJsonValue::Array: {
            out += '[';
            const QJsonArray a = _raw.toArray();
            for (qsizetype i = 0; i < a.size(); ++i) {
                if (i)
                    out += ',';
                // Wraps the item in a temporary raw value, so nested arrays and objects come back
                // through this same case.
                OrderedJson(a.at(i)).write(out);
            }
            out += ']';
            return;
        }
        case QJsonValue::Object: {
            out += '{';
            const QJsonObject o = _raw.toObject();
            bool first = true;
            for (auto it = o.begin(); it != o.end(); ++it) { // QJsonObject iterates in sorted key order
                if (!first)
                    out += ',';
                first = false;
                writeJsonString(out, it.key());
                out += ':';
                OrderedJson(it.value()).write(out);
            }
            out += '}';
            return;
        }
        }
    }
}

} // namespace zq
