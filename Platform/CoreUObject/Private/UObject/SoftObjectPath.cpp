/*
 * Keeps an object's path as one text and cuts its parts out on demand. The constructors and the
 * text import store through SetPath, which trims the path and turns None into an empty one.
 * ResolveObject looks for the object in memory, and TryLoad loads it only when that finds nothing.
 */
#include "UObject/SoftObjectPath.h"

#include "Templates/Casts.h"
#include "UObject/Object.h"
#include "UObject/ObjectRedirector.h"
#include "UObject/PropertyText.h"
#include "UObject/UObjectGlobals.h"

using namespace UE::CoreUObject::Private;

IMPLEMENT_STRUCT(FSoftObjectPath, TEXT("/Script/CoreUObject"))
IMPLEMENT_STRUCT(FSoftClassPath, TEXT("/Script/CoreUObject"))

FSoftObjectPath::FSoftObjectPath(const UObject* Object)
{
	if (Object) { SetPath(Object->GetPathName()); }
}

void FSoftObjectPath::SetPath(const FString& Path)
{
	const FString Trimmed = Path.TrimStartAndEnd();
	AssetPath = Trimmed.Equals(TEXT("None"), ESearchCase::IgnoreCase) ? FString() : Trimmed;
}

bool FSoftObjectPath::IsAsset() const
{
	int32 Dot = INDEX_NONE;
	// Dot > 1 asks for a name between the slash and the dot, and the last test for one after the
	// dot: /A.B passes, /.B and /A. do not.
	return AssetPath.StartsWith(TEXT("/")) && AssetPath.FindLastChar(TEXT('.'), Dot) && Dot > 1 && Dot < AssetPath.Len() - 1;
}

FString FSoftObjectPath::GetLongPackageName() const
{
	int32 Dot = INDEX_NONE;
	return AssetPath.FindChar(TEXT('.'), Dot) ? AssetPath.Left(Dot) : AssetPath;
}

FString FSoftObjectPath::GetAssetName() const
{
	FString Name = AssetPath;
	int32 Colon = INDEX_NONE;
	// The sub path is cut off first, since it can hold dots of its own: /Game/M.M:Level.Door gives
	// M, not Door.
	if (Name.FindChar(TEXT(':'), Colon)) { Name = Name.Left(Colon); }
	int32 Dot = INDEX_NONE;
	if (Name.FindLastChar(TEXT('.'), Dot)) { return Name.Mid(Dot + 1); }
	int32 Slash = INDEX_NONE;
	return Name.FindLastChar(TEXT('/'), Slash) ? Name.Mid(Slash + 1) : Name;
}

FString FSoftObjectPath::GetSubPathString() const
{
	int32 Colon = INDEX_NONE;
	return AssetPath.FindChar(TEXT(':'), Colon) ? AssetPath.Mid(Colon + 1) : FString();
}

UObject* FSoftObjectPath::ResolveObject() const
{
	if (IsNull()) { return nullptr; }
	UObject* Object = StaticFindObject(nullptr, nullptr, *AssetPath);
	// The limit ends the loop when redirectors point at each other in a circle.
	for (int32 Hops = 0; Hops < 8; ++Hops)
	{
		const UObjectRedirector* Redirector = Cast<UObjectRedirector>(Object);
		if (!Redirector) { break; }
		Object = Redirector->DestinationObject;
	}
	return ::IsValid(Object) ? Object : nullptr;
}

UObject* FSoftObjectPath::TryLoad() const
{
	if (IsNull()) { return nullptr; }
	if (UObject* Loaded = ResolveObject()) { return Loaded; }
	return StaticLoadObject(nullptr, nullptr, *AssetPath, nullptr, LOAD_NoWarn);
}

bool FSoftObjectPath::ExportTextItem(FString& ValueStr, const FSoftObjectPath&, UObject*, int32 PortFlags, UObject*) const
{
	// Inside a list the path is quoted, so that a comma or parenthesis in it does not end the
	// value when it is read back.
	ValueStr += (PortFlags & PPF_Delimited) ? Text::Quote(AssetPath) : AssetPath;
	return true;
}

bool FSoftObjectPath::ImportTextItem(const TCHAR*& Buffer, int32 PortFlags, UObject*, FOutputDevice*)
{
	Text::SkipWhitespace(Buffer);
	FString Path;
	if (*Buffer == TEXT('"'))
	{
		if (!Text::ReadQuoted(Buffer, Path)) { return false; }
	}
	else
	{
		Path = Text::ReadToken(Buffer, (PortFlags & PPF_Delimited) != 0);
	}
	SetPath(Path);
	return true;
}

uint32 GetTypeHash(const FSoftObjectPath& Path)
{
	// A path changed in place can get another hash, so a set or map keyed by it then needs a
	// rehash.
	return GetTypeHash(Path.ToString());
}

FSoftClassPath::FSoftClassPath(const UClass* Class)
{
	if (Class) { SetPath(Class->GetPathName()); }
}

UClass* FSoftClassPath::ResolveClass() const
{
	return IsNull() ? nullptr : FindObject<UClass>(nullptr, *ToString());
}
