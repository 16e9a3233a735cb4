#pragma once

#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>

#include <memory>

namespace tools {

class TDECClassList;

// Common base of digest and format classes. A class is referred to through
// its prototype object (TDECClass), which answers the class functions and
// creates new objects of its class.
class TDECObject {
public:
    TDECObject() = default;
    TDECObject(const TDECObject &) = delete;
    TDECObject &operator=(const TDECObject &) = delete;
    virtual ~TDECObject() = default;

    virtual QString ClassName() const = 0;
    virtual std::unique_ptr<TDECObject> Create() const = 0;

    qint64 Identity() const;
    void RegisterClass(TDECClassList &ClassList) const;
    void UnregisterClass(TDECClassList &ClassList) const;
    QString GetShortClassName() const;
    static QString GetShortClassNameFromName(const QString &ClassName);
};

using TDECClass = const TDECObject *;

// Identity of a class with the given full name.
qint64 DECClassIdentity(const QString &ClassName);

// Registered classes by identity, enumerated in registration order.
class TDECClassList {
public:
    TDECClass ClassByIdentity(qint64 Identity) const;
    TDECClass ClassByName(const QString &Name) const;
    void GetClassList(QStringList *List) const;
    QList<TDECClass> Classes() const { return FOrder; }

    void Add(TDECClass Class);
    void Remove(qint64 Identity);

private:
    QHash<qint64, TDECClass> FItems;
    QList<TDECClass> FOrder;
};

} // namespace tools

// Declares the class functions every concrete class of the library has:
// its name, its virtual constructor and its prototype.
#define DEC_CLASS(Name)                                                                      \
public:                                                                                      \
    QString ClassName() const override { return QStringLiteral(#Name); }                     \
    std::unique_ptr<::tools::TDECObject> Create() const override                             \
    {                                                                                        \
        return std::make_unique<Name>();                                                     \
    }                                                                                        \
    static const Name *ClassType()                                                           \
    {                                                                                        \
        static const Name prototype;                                                         \
        return &prototype;                                                                   \
    }
