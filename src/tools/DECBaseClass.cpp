/*
 * Registers classes through their prototype objects and finds them by number or by name. The
 * number is a CRC of the class name, so it needs no central numbering. A class list keeps a hash
 * for lookup and a list for registration order, which Add and Remove change together. It stores
 * plain pointers, so a prototype must outlive its registration.
 */
#include "tools/DECBaseClass.h"

#include "tools/DECCRC.h"
#include "tools/DECTypes.h"

#include <stdexcept>

namespace tools {

qint64 DECClassIdentity(const QString &ClassName)
{
    QString text = ClassName.toUpper();
    // Shorter names are filled up in front: "TFoo_X" becomes 250 times Z and then "TFOO_X". Upper
    // case makes the identity ignore case.
    if (text.size() < 256)
        text.prepend(QString(256 - text.size(), QLatin1Char('Z')));
    const QByteArray bytes = text.toLocal8Bit();
    return qint64(Crc32Update(ClassIdentityStart, bytes.constData(), int(bytes.size())));
}

qint64 TDECObject::Identity() const
{
    return DECClassIdentity(ClassName());
}

void TDECObject::RegisterClass(TDECClassList &ClassList) const
{
    ClassList.Add(this);
}

void TDECObject::UnregisterClass(TDECClassList &ClassList) const
{
    ClassList.Remove(Identity());
}

QString TDECObject::GetShortClassName() const
{
    return GetShortClassNameFromName(ClassName());
}

QString TDECObject::GetShortClassNameFromName(const QString &ClassName)
{
    const qsizetype underscore = ClassName.indexOf(QLatin1Char('_'));
    return underscore < 0 ? ClassName : ClassName.mid(underscore + 1);
}

TDECClass TDECClassList::ClassByIdentity(qint64 Identity) const
{
    const TDECClass found = FItems.value(Identity, nullptr);
    if (!found)
        throw EDECClassNotRegisteredException(
            QStringLiteral("Class %1 is not registered")
                .arg(QStringLiteral("%1").arg(quint64(Identity), 8, 16, QLatin1Char('0')).toUpper()));
    return found;
}

TDECClass TDECClassList::ClassByName(const QString &Name) const
{
    if (!Name.isEmpty()) {
        // A name without an underscore is compared with short names, so "MD5" finds "THash_MD5";
        // any other must match in full. The earliest registered match wins.
        const bool shortForm = TDECObject::GetShortClassNameFromName(Name) == Name;
        for (TDECClass cls : FOrder) {
            const QString candidate = shortForm ? cls->GetShortClassName() : cls->ClassName();
            if (candidate.compare(Name, Qt::CaseInsensitive) == 0)
                return cls;
        }
    }
    throw EDECClassNotRegisteredException(QStringLiteral("Class %1 is not registered").arg(Name));
}

void TDECClassList::GetClassList(QStringList *List) const
{
    if (!List)
        return;
    List->clear();
    for (TDECClass cls : FOrder)
        List->append(cls->ClassName());
}

void TDECClassList::Add(TDECClass Class)
{
    const qint64 identity = Class->Identity();
    // Tested before either container changes, so a refused class leaves both as they were.
    if (FItems.contains(identity))
        throw std::invalid_argument("Duplicates not allowed");
    FItems.insert(identity, Class);
    FOrder.append(Class);
}

void TDECClassList::Remove(qint64 Identity)
{
    const TDECClass cls = FItems.take(Identity);
    if (cls)
        FOrder.removeOne(cls);
}

} // namespace tools
