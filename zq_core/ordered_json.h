#pragma once

#include <QByteArray>
#include <QJsonValue>
#include <QString>
#include <QStringList>

#include <initializer_list>
#include <utility>
#include <vector>

namespace zq {

// A JSON value whose objects keep their members in insertion order, written as compact JSON.
// For stored forms, request bodies and signed texts whose key order is fixed.
class OrderedJson {
public:
    OrderedJson() = default; // null
    OrderedJson(std::nullptr_t) {}
    OrderedJson(bool value);
    OrderedJson(int value);
    OrderedJson(qint64 value);
    OrderedJson(double value);
    OrderedJson(const QString &value);
    OrderedJson(const char *value);
    // Any decoded value; its own objects are written with sorted keys.
    OrderedJson(const QJsonValue &value);

    static OrderedJson object(std::initializer_list<std::pair<QString, OrderedJson>> members = {});
    static OrderedJson array(std::initializer_list<OrderedJson> items = {});

    // Appends a member to an object (a repeated key replaces the value in place).
    OrderedJson &insert(const QString &key, OrderedJson value);
    // Appends an item to an array.
    OrderedJson &append(OrderedJson value);

    QByteArray toJson() const;
    QString toJsonString() const { return QString::fromUtf8(toJson()); }

private:
    enum class Kind { null, boolean, integer, real, string, array, object, raw };
    void write(QByteArray &out) const;

    Kind _kind = Kind::null;
    bool _bool = false;
    qint64 _int = 0;
    double _double = 0;
    QString _string;
    QJsonValue _raw;
    QStringList _keys;
    std::vector<OrderedJson> _values; // array items, or object values in key order
};

// Writes a string as a JSON string literal, quotes included.
void writeJsonString(QByteArray &out, const QString &text);

} // namespace zq
