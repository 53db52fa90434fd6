/*
 * Turns mesh attribute values into bytes, for hashing and for saving or loading, and manages the
 * named set of attribute arrays that belongs to one kind of element. The set hands work to each
 * array and keeps its own element count in step with them. The overloads at the top treat single
 * values and runs of values by type. Loading distrusts the stream: counts, types and names are
 * checked before an array is made, and a false result tells the caller to discard the set.
 */
#include "MeshAttributeArray.h"

#include "Misc/SecureHash.h"
#include "Serialization/Archive.h"

namespace UE::MeshDescription::Private
{
	namespace
	{
		// Feeds the values' memory as it lies, so T must have no padding. The count is widened
		// before the multiplication; three FVector3f of 12 bytes feed 36 bytes.
		template <typename T>
		void HashRaw(FHashFeed Feed, const T* Values, int32 Num)
		{
			// An empty run feeds nothing, so a null pointer with Num 0 is never read.
			if (Num > 0) { Feed(reinterpret_cast<const uint8*>(Values), sizeof(T) * (uint64)Num); }
		}
	}

	// The archive's direction decides whether these read or write. The order of the components is
	// the stream's layout, so changing it would break data already saved.
	void SerializeValue(FArchive& Ar, float& Value) { Ar << Value; }
	void SerializeValue(FArchive& Ar, int32& Value) { Ar << Value; }
	void SerializeValue(FArchive& Ar, FBoolCell& Value) { Ar << Value.Value; }
	void SerializeValue(FArchive& Ar, FName& Value) { Ar << Value; }
	void SerializeValue(FArchive& Ar, FVector2f& Value) { Ar << Value.X << Value.Y; }
	void SerializeValue(FArchive& Ar, FVector3f& Value) { Ar << Value.X << Value.Y << Value.Z; }
	void SerializeValue(FArchive& Ar, FVector4f& Value) { Ar << Value.X << Value.Y << Value.Z << Value.W; }

	void HashValues(FHashFeed Feed, const float* Values, int32 Num) { HashRaw(Feed, Values, Num); }
	void HashValues(FHashFeed Feed, const int32* Values, int32 Num) { HashRaw(Feed, Values, Num); }
	void HashValues(FHashFeed Feed, const FBoolCell* Values, int32 Num)
	{
		// A bool is stored as the byte 0 or 1: its cells are hashed as they lie, not copied first.
		static_assert(sizeof(FBoolCell) == 1 && sizeof(bool) == 1);
		HashRaw(Feed, Values, Num);
	}
	// Hashes the text, because an FName's own bytes are table indices that can differ from run to
	// run.
	void HashValues(FHashFeed Feed, const FName* Values, int32 Num)
	{
		// Each name's text and its terminator, two bytes a character, least significant first.
		TArray<uint8> Bytes;
		for (int32 Index = 0; Index < Num; ++Index)
		{
			const FString Text = Values[Index].ToString();
			// Runs one step past the text to write the terminator. "Ab" becomes 41 00 62 00 00 00,
			// and the names "ab", "c" cannot hash like "a", "bc".
			for (int32 Char = 0; Char <= Text.Len(); ++Char)
			{
				const TCHAR Unit = Char < Text.Len() ? Text[Char] : TCHAR(0);
				Bytes.Add((uint8)(Unit & 0xff));
				Bytes.Add((uint8)(Unit >> 8));
			}
		}
		HashRaw(Feed, Bytes.GetData(), Bytes.Num());
	}
	void HashValues(FHashFeed Feed, const FVector2f* Values, int32 Num) { HashRaw(Feed, Values, Num); }
	void HashValues(FHashFeed Feed, const FVector3f* Values, int32 Num) { HashRaw(Feed, Values, Num); }
	void HashValues(FHashFeed Feed, const FVector4f* Values, int32 Num) { HashRaw(Feed, Values, Num); }
}

namespace
{
	/** Attribute channels a file may ask for: far more than any mesh uses, few enough to bound memory. */
	constexpr int32 MaxAttributeChannels = 64;
	constexpr int32 MaxAttributesPerElementType = 256;

	// Maps a type read from a stream to its array class, with zero, false or NAME_None as the
	// default value. An unknown type gives a null pointer, so the caller checks the range first.
	TUniquePtr<FMeshAttributeArrayBase> MakeArray(EMeshAttributeType Type, int32 NumChannels, EMeshAttributeFlags Flags)
	{
		switch (Type)
		{
		case EMeshAttributeType::Float: return TUniquePtr<FMeshAttributeArrayBase>(new TMeshAttributeArray<float>(NumChannels, 0.0f, Flags, 0));
		case EMeshAttributeType::Int32: return TUniquePtr<FMeshAttributeArrayBase>(new TMeshAttributeArray<int32>(NumChannels, 0, Flags, 0));
		case EMeshAttributeType::Bool: return TUniquePtr<FMeshAttributeArrayBase>(new TMeshAttributeArray<bool>(NumChannels, false, Flags, 0));
		case EMeshAttributeType::Name: return TUniquePtr<FMeshAttributeArrayBase>(new TMeshAttributeArray<FName>(NumChannels, NAME_None, Flags, 0));
		case EMeshAttributeType::Vector2f: return TUniquePtr<FMeshAttributeArrayBase>(new TMeshAttributeArray<FVector2f>(NumChannels, FVector2f::ZeroVector, Flags, 0));
		case EMeshAttributeType::Vector3f: return TUniquePtr<FMeshAttributeArrayBase>(new TMeshAttributeArray<FVector3f>(NumChannels, FVector3f::ZeroVector, Flags, 0));
		case EMeshAttributeType::Vector4f: return TUniquePtr<FMeshAttributeArrayBase>(new TMeshAttributeArray<FVector4f>(NumChannels, FVector4f::Zero, Flags, 0));
		}
		return TUniquePtr<FMeshAttributeArrayBase>();
	}
}

FAttributesSetBase::FAttributesSetBase(const FAttributesSetBase& Other)
{
	*this = Other;
}

// Each array is cloned, so the two sets share no values afterwards. Without the self check,
// Map.Empty would destroy the source before it was copied.
FAttributesSetBase& FAttributesSetBase::operator=(const FAttributesSetBase& Other)
{
	if (this == &Other) { return *this; }
	Map.Empty();
	for (const auto& Pair : Other.Map) { Map.Add(Pair.Key, Pair.Value->Clone()); }
	NumElements = Other.NumElements;
	return *this;
}

void FAttributesSetBase::GetAttributeNames(TArray<FName>& OutAttributeNames) const
{
	OutAttributeNames.Reset();
	for (const auto& Pair : Map) { OutAttributeNames.Add(Pair.Key); }
}

// Sets the count and the arrays together; an array of another length would no longer match the
// element IDs.
void FAttributesSetBase::SetNumElements(int32 InNumElements)
{
	NumElements = InNumElements;
	for (auto& Pair : Map) { Pair.Value->SetNumElements(InNumElements); }
}

// The new count is the length of NewToOld, so a list of 2 entries leaves 2 elements.
void FAttributesSetBase::Reorder(const TArray<int32>& NewToOld)
{
	for (auto& Pair : Map) { Pair.Value->Reorder(NewToOld); }
	NumElements = NewToOld.Num();
}

void FAttributesSetBase::Hash(UE::MeshDescription::FHashFeed Feed, int32 NumSlots, const int32* ListedSlots, bool bSkipTransient) const
{
	// By name, so two descriptions that registered the same attributes in another order hash alike.
	TArray<FName> Names;
	GetAttributeNames(Names);
	// Sorted by text, since an FName's internal order depends on when names were first used.
	Names.Sort([](const FName& A, const FName& B) { return A.ToString().Compare(B.ToString(), ESearchCase::CaseSensitive) < 0; });
	for (const FName& Name : Names)
	{
		const FMeshAttributeArrayBase& Array = *Map.FindChecked(Name);
		if (bSkipTransient && EnumHasAnyFlags(Array.GetFlags(), EMeshAttributeFlags::Transient)) { continue; }
		// Name, type and channel count go in ahead of the values, so equal values under another
		// name or type hash differently. The flags themselves are not hashed.
		UE::MeshDescription::Private::HashValues(Feed, &Name, 1);
		const uint8 Type = (uint8)Array.GetType();
		const int32 Channels = Array.GetNumChannels();
		Feed(&Type, 1);
		Feed(reinterpret_cast<const uint8*>(&Channels), sizeof(Channels));
		Array.Hash(Feed, NumSlots, ListedSlots);
	}
}

// Writes or reads the attribute count and element count, then for each attribute its name, type,
// flags, channels and values. Loading replaces the set; after a failure it may hold only some of
// the attributes.
bool FAttributesSetBase::Serialize(FArchive& Ar, EMeshAttributeStreamForm Form, int32 ExpectedNumElements)
{
	const bool bOneValueChannels = Form == EMeshAttributeStreamForm::OneValueChannelsOnce;
	int32 Count = Map.Num();
	Ar << Count << NumElements;
	if (Ar.IsSaving())
	{
		for (auto& Pair : Map)
		{
			FName Name = Pair.Key;
			uint8 Type = (uint8)Pair.Value->GetType();
			uint32 Flags = (uint32)Pair.Value->GetFlags();
			int32 Channels = Pair.Value->GetNumChannels();
			Ar << Name << Type << Flags << Channels;
			Pair.Value->Serialize(Ar, NumElements, Form);
		}
		return !Ar.IsError();
	}

	Map.Empty();
	if (Ar.IsError() || Count < 0 || Count > MaxAttributesPerElementType || NumElements < 0) { return false; }
	// A channel of one value takes a few bytes for any slot count: the count must be the container's.
	if (bOneValueChannels && NumElements != ExpectedNumElements) { return false; }
	for (int32 Index = 0; Index < Count; ++Index)
	{
		FName Name;
		uint8 Type = 0;
		uint32 Flags = 0;
		int32 Channels = 0;
		Ar << Name << Type << Flags << Channels;
		// The type is checked before the cast, so MakeArray below cannot return null. A name that
		// occurs twice is refused too.
		if (Ar.IsError() || Type > (uint8)EMeshAttributeType::Vector4f || Channels < 0 || Channels > MaxAttributeChannels || Map.Contains(Name)) { return false; }
		// Every value of every channel must be in the stream: refuse counts it cannot hold before allocating.
		const int64 StreamSize = Ar.TotalSize();
		// Counts each value as one byte, the least it could take: 1000 elements with 2 channels
		// are refused in a stream of 1500 bytes. Zero channels count as one, and a negative size
		// skips the test.
		if (!bOneValueChannels && StreamSize >= 0 && (int64)NumElements * FMath::Max(Channels, 1) > StreamSize) { return false; }
		TUniquePtr<FMeshAttributeArrayBase> Array = MakeArray((EMeshAttributeType)Type, Channels, (EMeshAttributeFlags)Flags);
		Array->Serialize(Ar, NumElements, Form);
		if (Ar.IsError()) { return false; }
		Map.Add(Name, MoveTemp(Array));
	}
	return true;
}
