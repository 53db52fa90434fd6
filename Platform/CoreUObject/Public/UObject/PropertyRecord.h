// Stand-in: the stored members of an object or struct value as a JSON record, written and read
// through the type's property table. Package files hold one record per object; the editor's undo
// snapshots are the same records. Each entry is {"Name": {"type": "<C++ type>", "value": ...}};
// reading goes by name and type: unknown entries are skipped, an entry of another type keeps the
// member's current value, and a reference to a missing object reads as null with a warning.
#pragma once

#include "CoreMinimal.h"
#include "Containers/ArrayView.h"
#include "Templates/Function.h"
#include "UObject/ObjectMacros.h"

class FArchive;
class FBulkDataDecoded;
class FByteBulkData;
class FJsonObject;
class FJsonValue;
class UClass;
class UObject;
class UStruct;
namespace UE::Json::Private { class FJsonUtf8Writer; }

namespace UE::CoreUObject
{
	/**
	 * The binary sections of a package's records. Writing a record with sections puts each bulk
	 * member's bytes into one (shared, not copied) and the record names its index; reading takes them
	 * back. A record written without sections (an undo snapshot) holds the bytes as base64 text.
	 */
	struct FRecordBulkSection
	{
		/** The bytes; null while Pending is still to write them. */
		TSharedPtr<const TArray<uint8>> Bytes;
		/** Bulk data whose producer writes the section straight into the file. */
		const FByteBulkData* Pending = nullptr;
		/** Writes the section as its data was when the save took it; it may run on a worker while the objects change. */
		TFunction<bool(FArchive& Ar)> Snapshot;
		/** Bytes of a saved object, written straight from it into the file (it stays as it is while it is saved). */
		TConstArrayView<uint8> Borrowed;
		int64 Size = 0;
	};

	struct FRecordBulkSections
	{
		TArray<FRecordBulkSection> Sections;
		/** Pending bulk data is written when the file is (true), or made into bytes now (a package kept in memory). */
		bool bStreamPending = false;
		/**
		 * With bStreamPending: pending bulk data that can be taken as a snapshot is, as the record is
		 * written, and its size (which takes making all its bytes) is left for the saver to count on a
		 * worker. The record holds a one-character placeholder for it (see SizesToFill).
		 */
		bool bCountSnapshotsLater = false;
		/** Where a record written straight as UTF-8 left a size to count: the placeholder's offset in the document, and the section. */
		struct FSizeToFill
		{
			int32 At = 0;
			int32 Section = 0;
		};
		TArray<FSizeToFill> SizesToFill;
	};

	struct FPropertyRecordOptions
	{
		/** Properties with any of these flags are neither written nor read. */
		EPropertyFlags SkipFlags = CPF_Transient;
		/** Named in warnings (the object being read). */
		const UObject* Owner = nullptr;
		/** The object of a reference's path; by default found in memory, else loaded. Null means missing. */
		TFunction<UObject*(const FString& Path, const UClass* Class)> ResolveObject;
		/** The sections the record's bulk members name; null when it was written without any. */
		const FRecordBulkSections* Bulk = nullptr;
		/** What a worker decoded sections into, by section; a bulk member reading a section takes its entry. */
		TArray<TSharedPtr<FBulkDataDecoded>>* Decoded = nullptr;
	};

	/**
	 * A property kind whose stored value is JSON of its own shape rather than one of the typed
	 * kinds (a data table's rows, whose struct is known only at run time). The record writes and
	 * reads the value through it.
	 */
	class COREUOBJECT_API IRecordJsonValue
	{
	public:
		virtual ~IRecordJsonValue();
		virtual TSharedPtr<FJsonValue> WriteRecordValue(const void* Value) const = 0;
		/** False when the JSON does not fit (the value is then left as it was). */
		virtual bool ReadRecordValue(void* Value, const FJsonValue& Json, const FPropertyRecordOptions& Options) const = 0;
	};

	/**
	 * Puts the bytes into a new section: borrowed and written straight from them when the package
	 * goes to a file, copied for a package kept in memory. The value names the section (null for no bytes).
	 */
	COREUOBJECT_API TSharedPtr<FJsonValue> WriteBulkSection(TConstArrayView<uint8> Bytes, FRecordBulkSections& Bulk);
	/**
	 * Puts bytes the owner never changes while others hold them into a new section, shared as they are
	 * whether the package goes to a file or stays in memory: a save on a worker writes them with no copy.
	 */
	COREUOBJECT_API TSharedPtr<FJsonValue> WriteSharedBulkSection(TSharedPtr<const TArray<uint8>> Bytes, FRecordBulkSections& Bulk);
	/** The bytes of the section the value names (null for a null value); false when it names none of the record's sections. */
	COREUOBJECT_API bool ReadBulkSection(const FJsonValue& Json, const FPropertyRecordOptions& Options, TSharedPtr<const TArray<uint8>>& OutBytes);

	COREUOBJECT_API TSharedRef<FJsonObject> WriteRecord(const UStruct* Struct, const void* Container, EPropertyFlags SkipFlags = CPF_Transient,
		FRecordBulkSections* Bulk = nullptr);
	COREUOBJECT_API void ReadRecord(const UStruct* Struct, void* Container, const FJsonObject& Record, const FPropertyRecordOptions& Options = FPropertyRecordOptions());
	/** The object's stored members (its class's table). */
	COREUOBJECT_API TSharedRef<FJsonObject> WriteObjectRecord(const UObject* Object, EPropertyFlags SkipFlags = CPF_Transient, FRecordBulkSections* Bulk = nullptr);
	/** The same record written straight into the writer as JSON: the bytes WriteObjectRecord's tree makes. */
	COREUOBJECT_API void WriteObjectRecordUtf8(const UObject* Object, EPropertyFlags SkipFlags, FRecordBulkSections* Bulk, UE::Json::Private::FJsonUtf8Writer& Writer);
	COREUOBJECT_API void ReadObjectRecord(UObject* Object, const FJsonObject& Record, const FPropertyRecordOptions& Options = FPropertyRecordOptions());
}
