// Package files: our own JSON document of records per package, with the bytes of bulk members in
// binary sections after it, written with an atomic replace under the package's mount folder (or kept
// in memory for /Temp), and read back whole or not at all. A large package is captured for a save,
// and made by a load, in steps with passes of the engine loop between them.
#include <atomic>
#include <cstring>
#include "Async/Async.h"
#include "Async/ParallelFor.h"
#include "CoreUObjectLog.h"
#include "Testing/PackageTesting.h"
#include "Dom/JsonObject.h"
#include "Dom/JsonValue.h"
#include "HAL/CriticalSection.h"
#include "HAL/FileManager.h"
#include "Misc/AtomicFile.h"
#include "Misc/FileHelper.h"
#include "Misc/OutputDevice.h"
#include "Misc/PackageName.h"
#include "Misc/Paths.h"
#include "Misc/ScopeLock.h"
#include "Packages/InMemoryPackages.h"
#include "Packages/PackageBackground.h"
#include "Packages/PackageBuild.h"
#include "Packages/PackageDocument.h"
#include "Packages/PackageDocumentRules.h"
#include "Packages/PackageFileFormat.h"
#include "Packages/PackageLimits.h"
#include "Packages/PackageLoading.h"
#include "Packages/PackageMounts.h"
#include "Serialization/BulkDataDecoding.h"
#include "Serialization/CountingArchive.h"
#include "Serialization/JsonReader.h"
#include "Serialization/JsonSerializer.h"
#include "Serialization/JsonUtf8Writer.h"
#include "Serialization/JsonWriter.h"
#include "Templates/Casts.h"
#include "UObject/AssetRegistryTagsContext.h"
#include "UObject/MetaData.h"
#include "UObject/ObjectStore.h"
#include "UObject/ObjectRedirector.h"
#include "UObject/ObjectReferences.h"
#include "UObject/Package.h"
#include "UObject/PackageSaveInfo.h"
#include "UObject/PackageSummary.h"
#include "UObject/PreparedRecord.h"
#include "UObject/PropertyRecordReading.h"
#include "UObject/PropertyRecord.h"
#include "UObject/ReferenceWalk.h"
#include "UObject/SavePackage.h"
#include "UObject/UObjectGlobals.h"
#include "UObject/UObjectHash.h"
#include "UObject/WeakObjectPtr.h"

using namespace UE::CoreUObject;
using namespace UE::CoreUObject::Private;

namespace
{
	struct FFlagName
	{
		EObjectFlags Flag;
		const TCHAR* Name;
	};
	const FFlagName SavedFlags[] = {{RF_Public, TEXT("Public")}, {RF_Standalone, TEXT("Standalone")}, {RF_Transactional, TEXT("Transactional")}};

	thread_local int32 GLoadDepth = 0;
	thread_local uint64 GOutermostLoads = 0;

	int32 Depth(const UObject* Object)
	{
		int32 Result = 0;
		for (const UObject* Outer = Object->GetOuter(); Outer; Outer = Outer->GetOuter()) { ++Result; }
		return Result;
	}

	/** A saved object with its depth and its path inside the package (GetPathName(Package)). */
	struct FSavedObject
	{
		UObject* Object = nullptr;
		int32 Depth = 0;
		FString Path;
		/** The path folded to lower case: comparing these as they are orders as the paths compare ignoring case. */
		FString Folded;
	};

	/**
	 * A.Compare(B, ESearchCase::CaseSensitive) < 0, four characters at a time: the paths of a level
	 * share long beginnings, and sorting them compares those again and again.
	 */
	bool IsBefore(const TCHAR* Left, int32 LeftLen, const TCHAR* Right, int32 RightLen)
	{
		const int32 Common = LeftLen < RightLen ? LeftLen : RightLen;
		int32 At = 0;
		while (At + 4 <= Common && std::memcmp(Left + At, Right + At, 4 * sizeof(TCHAR)) == 0) { At += 4; }
		while (At < Common && Left[At] == Right[At]) { ++At; }
		return At < Common ? Left[At] < Right[At] : LeftLen < RightLen;
	}

	/**
	 * The objects a save writes: everything inside the package that is neither transient nor garbage
	 * (nor inside such an object), outers first, then by path. Each path is made once, from its outer's.
	 */
	TArray<FSavedObject> GetSavedObjects(const UPackage* Package)
	{
		TArray<UObject*> Inside;
		GetObjectsWithPackage(Package, Inside, true);
		TArray<FSavedObject> Saved;
		Saved.Reserve(Inside.Num());
		for (UObject* Object : Inside)
		{
			if (Object->IsA<UMetaData>()) { continue; }
			bool bSkipped = false;
			for (const UObject* Current = Object; Current && Current != Package; Current = Current->GetOuter())
			{
				bSkipped |= Current->HasAnyFlags(RF_Transient | RF_MirroredGarbage);
			}
			if (!bSkipped) { Saved.Add({Object, Depth(Object), FString()}); }
		}
		// Positions are sorted rather than the entries: moving their strings about costs more than comparing them.
		TArray<int32> Order;
		Order.SetNum(Saved.Num());
		for (int32 At = 0; At < Order.Num(); ++At) { Order[At] = At; }
		// Outers first, so each path is made from its outer's.
		Order.Sort([&Saved](int32 A, int32 B) { return Saved[A].Depth < Saved[B].Depth; });
		TMap<const UObject*, int32> Index;
		Index.Reserve(Saved.Num());
		for (const int32 At : Order)
		{
			FSavedObject& Entry = Saved[At];
			const UObject* Outer = Entry.Object->GetOuter();
			const int32* OuterAt = Outer && Outer != Package ? Index.Find(Outer) : nullptr;
			if (OuterAt)
			{
				// An object inside an asset is set off with ':'; deeper ones with '.', as GetPathName does.
				const bool bOuterIsAsset = !Outer->IsA<UPackage>() && Outer->GetOuter() && Outer->GetOuter()->IsA<UPackage>();
				const FString& OuterPath = Saved[*OuterAt].Path;
				const FString Name = Entry.Object->GetName();
				Entry.Path.Reserve(OuterPath.Len() + 1 + Name.Len());
				Entry.Path += OuterPath;
				Entry.Path += bOuterIsAsset ? TEXT(":") : TEXT(".");
				Entry.Path += Name;
			}
			else { Entry.Path = Entry.Object->GetPathName(Package); }
			Entry.Folded = Entry.Path.ToLower();
			Index.Add(Entry.Object, At);
		}
		// Paths are unique, so this order is the same whatever the order before it. The keys are
		// plain values: a level sorts tens of thousands of them.
		struct FSortKey
		{
			int32 Depth;
			int32 Len;
			const TCHAR* Text;
			int32 At;
		};
		TArray<FSortKey> Keys;
		Keys.Reserve(Saved.Num());
		for (const int32 At : Order) { Keys.Add({Saved[At].Depth, Saved[At].Folded.Len(), *Saved[At].Folded, At}); }
		Keys.Sort([](const FSortKey& A, const FSortKey& B) { return A.Depth != B.Depth ? A.Depth < B.Depth : IsBefore(A.Text, A.Len, B.Text, B.Len); });
		TArray<FSavedObject> Sorted;
		Sorted.Reserve(Saved.Num());
		for (const FSortKey& Key : Keys) { Sorted.Add(MoveTemp(Saved[Key.At])); }
		return Sorted;
	}

	void WriteTags(UE::Json::Private::FJsonUtf8Writer& Writer, const TMap<FName, FString>& Tags)
	{
		Writer.BeginObject();
		for (const TPair<FName, FString>& Tag : Tags)
		{
			Writer.Key(Tag.Key.ToString());
			Writer.String(Tag.Value);
		}
		Writer.EndObject();
	}

	bool CaptureSections(FRecordBulkSections& Bulk, int32 First = 0);

	/**
	 * The objects a capture in steps holds between its steps: the capture is given up when one of them
	 * has gone, become garbage or moved to another outer or name, as its record would no longer fit.
	 */
	class FWatchedObjects
	{
	public:
		void Watch(UObject* Object)
		{
			Entries.Add({Object, FWeakObjectPtr(Object), Object->GetFName(), Object->GetOuter()});
		}
		bool AreUnchanged() const
		{
			for (const FEntry& Entry : Entries)
			{
				const UObject* Live = Entry.Weak.Get();
				if (Live != Entry.Object || Live->HasAnyFlags(RF_MirroredGarbage) || Live->GetFName() != Entry.Name || Live->GetOuter() != Entry.Outer)
				{
					return false;
				}
			}
			return true;
		}

	private:
		struct FEntry
		{
			const UObject* Object = nullptr;
			FWeakObjectPtr Weak;
			FName Name;
			const UObject* Outer = nullptr;
		};
		TArray<FEntry> Entries;
	};

	/**
	 * Counts the saves begun per package: a save whose capture let the loop run sees from it whether
	 * another save of its package began meanwhile, which would leave the older state on disk last.
	 */
	struct FSaveSerials
	{
		FCriticalSection Lock;
		TMap<FString, uint64> Begun;
		static FSaveSerials& Get()
		{
			static FSaveSerials* Serials = new FSaveSerials();
			return *Serials;
		}
		uint64 Begin(const FString& PackageName)
		{
			FScopeLock Guard(&Lock);
			return ++Begun.FindOrAdd(PackageName);
		}
		bool IsLatest(const FString& PackageName, uint64 Serial)
		{
			FScopeLock Guard(&Lock);
			const uint64* Last = Begun.Find(PackageName);
			return Last && *Last == Serial;
		}
	};

	enum class EDocumentWrite : uint8
	{
		Written,
		/** Records nest too deeply to be written. */
		TooDeep,
		/** An object of the package went away or moved, or another save of it began, while the loop ran between steps. */
		Changed,
	};

	/**
	 * The package's document, written straight as condensed UTF-8: its objects with their records, the
	 * metadata, the assets with their tags and the dependencies. With steps that may run passes, a
	 * large package's records and references are taken in steps: before each pass the sections taken so
	 * far are made independent of their objects, and after it the objects are checked to be as they were.
	 */
	EDocumentWrite WriteDocument(UPackage* Package, const TArray<FSavedObject>& Objects, FRecordBulkSections& Bulk, TArray<uint8>& Out, FGameThreadSteps* Steps,
		uint64 SaveSerial)
	{
		const FString PackageName = Package->GetName();
		using UE::Json::Private::FJsonUtf8Writer;
		FWatchedObjects Watched;
		bool bWatching = false;
		int32 SectionsCaptured = 0;
		// Objects to watch from the next pass on.
		const TArray<UObject*>* MoreToWatch = nullptr;
		// Before the loop runs: the sections taken so far no longer read the objects, which are watched.
		auto PrepareForPasses = [&]() {
			if (!CaptureSections(Bulk, SectionsCaptured)) { return false; }
			SectionsCaptured = Bulk.Sections.Num();
			if (!bWatching)
			{
				Watched.Watch(Package);
				for (const FSavedObject& Saved : Objects) { Watched.Watch(Saved.Object); }
				bWatching = true;
			}
			if (MoreToWatch)
			{
				for (UObject* Object : *MoreToWatch) { Watched.Watch(Object); }
				MoreToWatch = nullptr;
			}
			return true;
		};
		auto IsStillTheSave = [&]() { return Watched.AreUnchanged() && FSaveSerials::Get().IsLatest(PackageName, SaveSerial); };
		// False when the capture must be given up.
		auto PassIfDue = [&]() {
			if (!Steps || !Steps->IsDue()) { return true; }
			if (!PrepareForPasses()) { return false; }
			Steps->Pass();
			return IsStillTheSave();
		};
		// Counting a mesh's pending bytes takes making them all: where the loop may run, that is done
		// on a worker once the document is written, from the snapshots the sections are written from.
		Bulk.bCountSnapshotsLater = Steps && Steps->IsEnabled() && Bulk.bStreamPending;
		// Room for a typical record per object up front: growing a document of tens of MiB copies it again and again.
		Out.Reserve(FMath::Min<int64>((int64)Objects.Num() * 2048 + 4096, MAX_int32));
		FJsonUtf8Writer Writer(Out);
		Writer.BeginObject();
		Writer.KeyAscii("version");
		Writer.Number(PackageDocumentVersion);
		Writer.KeyAscii("package");
		Writer.String(Package->GetName());
		Writer.KeyAscii("map");
		Writer.Bool(Package->ContainsMap());

		TMap<const UObject*, const FString*> Paths;
		Paths.Reserve(Objects.Num());
		for (const FSavedObject& Saved : Objects) { Paths.Add(Saved.Object, &Saved.Path); }
		Writer.KeyAscii("objects");
		Writer.BeginArray();
		// Finding the objects may have had a step's time already.
		if (!PassIfDue()) { return EDocumentWrite::Changed; }
		for (const FSavedObject& Saved : Objects)
		{
			const UObject* Object = Saved.Object;
			Writer.BeginObject();
			Writer.KeyAscii("name");
			Writer.String(Object->GetName());
			Writer.KeyAscii("class");
			Writer.String(Object->GetClass()->GetPathName());
			Writer.KeyAscii("outer");
			if (Object->GetOuter() == Package) { Writer.String(FString()); }
			else if (const FString* const* OuterPath = Paths.Find(Object->GetOuter())) { Writer.String(**OuterPath); }
			else { Writer.String(Object->GetOuter()->GetPathName(Package)); }
			Writer.KeyAscii("flags");
			Writer.BeginArray();
			for (const FFlagName& Flag : SavedFlags)
			{
				if (Object->HasAnyFlags(Flag.Flag)) { Writer.String(Flag.Name, FCString::Strlen(Flag.Name)); }
			}
			Writer.EndArray();
			Writer.KeyAscii("properties");
			WriteObjectRecordUtf8(Object, CPF_Transient, &Bulk, Writer);
			Writer.EndObject();
			if (!Writer.IsOk()) { return EDocumentWrite::TooDeep; }
			if (!PassIfDue()) { return EDocumentWrite::Changed; }
		}
		Writer.EndArray();

		const UMetaData* MetaData = Package->FindMetaData();
		Writer.KeyAscii("metadata");
		Writer.BeginObject();
		for (const FSavedObject& Saved : Objects)
		{
			if (const TMap<FName, FString>* Values = MetaData ? MetaData->GetMapForObject(Saved.Object) : nullptr)
			{
				Writer.Key(Saved.Path);
				WriteTags(Writer, *Values);
			}
		}
		Writer.EndObject();

		Writer.KeyAscii("assets");
		Writer.BeginArray();
		for (const FSavedObject& Saved : Objects)
		{
			if (!Saved.Object->IsAsset()) { continue; }
			Writer.BeginObject();
			Writer.KeyAscii("name");
			Writer.String(Saved.Object->GetName());
			Writer.KeyAscii("class");
			Writer.String(Saved.Object->GetClass()->GetPathName());
			Writer.KeyAscii("tags");
			WriteTags(Writer, GetAssetTags(Saved.Object));
			Writer.EndObject();
		}
		Writer.EndArray();

		FPackageDependencyWalk Walk(Package);
		// The walk also visits a few objects the records leave out (those inside transient ones).
		MoreToWatch = &Walk.GetObjects();
		for (UObject* Object : Walk.GetObjects())
		{
			Walk.Visit(Object);
			if (!PassIfDue()) { return EDocumentWrite::Changed; }
		}
		TArray<FName> Hard;
		TArray<FName> Soft;
		Walk.Finish(Hard, Soft);
		Writer.KeyAscii("dependencies");
		Writer.BeginArray();
		auto AddDependencies = [&Writer](const TArray<FName>& Names, const TCHAR* Kind) {
			for (const FName& Name : Names)
			{
				Writer.BeginObject();
				Writer.KeyAscii("package");
				Writer.String(Name.ToString());
				Writer.KeyAscii("kind");
				Writer.String(Kind, FCString::Strlen(Kind));
				Writer.EndObject();
			}
		};
		AddDependencies(Hard, TEXT("hard"));
		AddDependencies(Soft, TEXT("soft"));
		Writer.EndArray();
		Writer.EndObject();
		if (!Writer.IsOk()) { return EDocumentWrite::TooDeep; }
		if (Bulk.SizesToFill.Num() == 0) { return EDocumentWrite::Written; }

		// The state is all taken: passes while the sizes are counted change nothing of this file.
		TArray<int64> Sizes;
		Sizes.Init(-1, Bulk.SizesToFill.Num());
		const bool bReady = Steps->RunOnWorker(
			[&Bulk, &Sizes]() {
				for (int32 Index = 0; Index < Sizes.Num(); ++Index)
				{
					UE::CoreUObject::Private::FCountingArchive Counter;
					if (Bulk.Sections[Bulk.SizesToFill[Index].Section].Snapshot(Counter) && !Counter.IsError()) { Sizes[Index] = Counter.Count; }
				}
			},
			PrepareForPasses);
		// Data that made nothing has no section, and its record says null: the package is taken again in one step.
		if (!bReady || !IsStillTheSave() || Sizes.ContainsByPredicate([](int64 Size) { return Size <= 0; })) { return EDocumentWrite::Changed; }
		TArray<uint8> Filled;
		Filled.Reserve(Out.Num() + 20 * Sizes.Num());
		int32 From = 0;
		for (int32 Index = 0; Index < Sizes.Num(); ++Index)
		{
			const FRecordBulkSections::FSizeToFill& Fill = Bulk.SizesToFill[Index];
			Filled.Append(Out.GetData() + From, Fill.At - From);
			// The number as the writer writes it: the placeholder was one character of it.
			FJsonUtf8Writer Digits(Filled);
			Digits.Number((double)Sizes[Index]);
			From = Fill.At + 1;
			Bulk.Sections[Fill.Section].Size = Sizes[Index];
		}
		Filled.Append(Out.GetData() + From, Out.Num() - From);
		Out = MoveTemp(Filled);
		Bulk.SizesToFill.Reset();
		return EDocumentWrite::Written;
	}

	bool ReadTags(const TSharedPtr<FJsonObject>& Json, TMap<FName, FString>& OutTags)
	{
		if (!Json.IsValid()) { return true; }
		for (const TPair<FString, TSharedPtr<FJsonValue>>& Field : Json->Values)
		{
			if (!Field.Value.IsValid() || Field.Value->Type != EJson::String) { return false; }
			OutTags.Add(FName(*Field.Key), Field.Value->AsString());
		}
		return true;
	}

	/**
	 * Parses and checks the whole document before anything is made of it. The summary's reader
	 * (ReadSummaryDocument) refuses a document for the same faults with the same words.
	 */
	bool ParseDocument(const TSharedPtr<const FPackageBytes>& Bytes, const FString& PackageName, FDocument& Out, FString& OutError)
	{
		TSharedPtr<FJsonValue> Parsed;
		FString ParseError;
		const TSharedPtr<FJsonObject>* Object = nullptr;
		if (!UE::Json::Private::ParseDocumentUtf8(reinterpret_cast<const char*>(Bytes->Document.GetData()), Bytes->Document.Num(), false, Parsed, ParseError)
			|| !Parsed.IsValid() || !Parsed->TryGetObject(Object) || !Object->IsValid())
		{
			OutError = NotJsonObjectError;
			return false;
		}
		const TSharedPtr<FJsonObject> Root = *Object;
		if (!CheckDocumentVersion(Root->TryGetField(TEXT("version")).Get(), OutError)) { return false; }
		Out.Bytes = Bytes;
		Root->TryGetBoolField(TEXT("map"), Out.bMap);
		const TArray<TSharedPtr<FJsonValue>>* Objects = nullptr;
		if (!Root->TryGetArrayField(TEXT("objects"), Objects))
		{
			OutError = NoObjectListError;
			return false;
		}
		TSet<FString> Known;
		Known.Reserve(Objects->Num() + 1);
		Out.Objects.Reserve(Objects->Num());
		Known.Add(FString());
		for (const TSharedPtr<FJsonValue>& Value : *Objects)
		{
			const TSharedPtr<FJsonObject>* Json = nullptr;
			FObjectEntry Entry;
			if (!Value.IsValid() || !Value->TryGetObject(Json) || !(*Json)->TryGetStringField(TEXT("name"), Entry.Name)
				|| !(*Json)->TryGetStringField(TEXT("class"), Entry.ClassPath) || !(*Json)->TryGetStringField(TEXT("outer"), Entry.Outer))
			{
				OutError = ObjectEntryError;
				return false;
			}
			if (!CheckObjectEntry(Known, Entry.Name, Entry.Outer, Entry.Path, OutError)) { return false; }
			const TArray<TSharedPtr<FJsonValue>>* Flags = nullptr;
			if ((*Json)->TryGetArrayField(TEXT("flags"), Flags))
			{
				for (const TSharedPtr<FJsonValue>& Flag : *Flags)
				{
					if (!Flag.IsValid() || Flag->Type != EJson::String) { continue; }
					const FString Text = Flag->AsString();
					for (const FFlagName& Known2 : SavedFlags)
					{
						if (Text == Known2.Name) { Entry.Flags |= Known2.Flag; }
					}
				}
			}
			const TSharedPtr<FJsonObject>* Properties = nullptr;
			if ((*Json)->TryGetObjectField(TEXT("properties"), Properties)) { Entry.Properties = *Properties; }
			Out.Objects.Add(MoveTemp(Entry));
		}

		const TSharedPtr<FJsonObject>* MetaJson = nullptr;
		if (Root->TryGetObjectField(TEXT("metadata"), MetaJson))
		{
			for (const TPair<FString, TSharedPtr<FJsonValue>>& Field : (*MetaJson)->Values)
			{
				TMap<FName, FString> Values;
				if (!Field.Value.IsValid() || Field.Value->Type != EJson::Object || !ReadTags(Field.Value->AsObject(), Values))
				{
					OutError = MetaDataError;
					return false;
				}
				Out.MetaData.Add(Field.Key, MoveTemp(Values));
			}
		}

		Out.Summary.PackageName = FName(*PackageName);
		const TArray<TSharedPtr<FJsonValue>>* Assets = nullptr;
		if (Root->TryGetArrayField(TEXT("assets"), Assets))
		{
			for (const TSharedPtr<FJsonValue>& Value : *Assets)
			{
				const TSharedPtr<FJsonObject>* Json = nullptr;
				FString Name;
				FString ClassPath;
				TMap<FName, FString> AssetTags;
				const TSharedPtr<FJsonObject>* Tags = nullptr;
				if (!Value.IsValid() || !Value->TryGetObject(Json) || !(*Json)->TryGetStringField(TEXT("name"), Name)
					|| !(*Json)->TryGetStringField(TEXT("class"), ClassPath) || ((*Json)->TryGetObjectField(TEXT("tags"), Tags) && !ReadTags(*Tags, AssetTags)))
				{
					OutError = AssetEntryError;
					return false;
				}
				Out.Summary.Assets.Add(MakeSummaryAsset(Name, FTopLevelAssetPath(ClassPath), MoveTemp(AssetTags)));
			}
		}
		const TArray<TSharedPtr<FJsonValue>>* Dependencies = nullptr;
		if (Root->TryGetArrayField(TEXT("dependencies"), Dependencies))
		{
			for (const TSharedPtr<FJsonValue>& Value : *Dependencies)
			{
				const TSharedPtr<FJsonObject>* Json = nullptr;
				FString Name;
				FString Kind;
				if (!Value.IsValid() || !Value->TryGetObject(Json) || !(*Json)->TryGetStringField(TEXT("package"), Name)) { continue; }
				(*Json)->TryGetStringField(TEXT("kind"), Kind);
				AddSummaryDependency(Out.Summary, Name, Kind);
			}
		}
		return true;
	}

	/**
	 * Reads each object's record ahead into typed values, on the worker that parsed the document, for
	 * the class the object will be made of (one that cannot be made is left to the load, which skips it).
	 */
	void PrepareRecords(FDocument& Document)
	{
		// Records are independent of each other: ranges of them are read ahead on the pool's threads at once.
		ParallelForRanges(Document.Objects.Num(), 512, [&Document](int32 First, int32 End) {
			FPackageLoadScope Scope;
			TMap<FString, UClass*> Classes;
			for (int32 Index = First; Index < End; ++Index)
			{
				FObjectEntry& Entry = Document.Objects[Index];
				if (!Entry.Properties.IsValid()) { continue; }
				UClass*& Class = Classes.FindOrAdd(Entry.ClassPath, nullptr);
				if (!Class) { Class = UE::CoreUObject::Private::FindClass(*Entry.ClassPath); }
				if (Class && Class->CanCreateInstances()) { Entry.Prepared = PrepareRecord(Class, *Entry.Properties, CPF_Transient); }
			}
		});
	}

	/** The stored bytes from the file or the in-memory root; false when there are none or they cannot be read. */
	bool FindPackageBytes(const FString& PackageName, bool bSections, TSharedPtr<const FPackageBytes>& OutBytes, FString& OutSource, FString& OutError)
	{
		FPackageMount Mount;
		if (!FindMount(PackageName, Mount))
		{
			OutError = TEXT("no mount holds it");
			return false;
		}
		if (Mount.bInMemory)
		{
			OutSource = PackageName;
			OutBytes = FInMemoryPackages::Get().FindDocument(PackageName);
			if (!OutBytes.IsValid())
			{
				OutError = TEXT("it does not exist");
				return false;
			}
			if (OutBytes->GetFileBytes() > GetMaxPackageFileBytes())
			{
				OutError = FString::Printf(TEXT("it is larger than %lld bytes"), (long long)GetMaxPackageFileBytes());
				return false;
			}
			return true;
		}
		FString Filename;
		if (!FPackageName::DoesPackageExist(PackageName, &Filename))
		{
			OutError = TEXT("it does not exist");
			return false;
		}
		OutSource = Filename;
		TSharedPtr<FPackageBytes> Read = MakeShared<FPackageBytes>();
		if (!ReadPackageFile(Filename, bSections, *Read, OutError)) { return false; }
		OutBytes = Read;
		return true;
	}

	UPackage* LoadBuiltIn(const FString& PackageName, const FInMemoryPackages::FBuild& Build)
	{
		UPackage* Package = CreatePackage(*PackageName);
		if (!Package) { return nullptr; }
		{
			FPackageLoadScope Loading;
			Build(*Package);
		}
		Package->MarkAsFullyLoaded();
		Package->ClearPackageFlags(PKG_NewlyCreated);
		Package->SetDirtyFlag(false);
		return Package;
	}

	/** Appends what is written to an array reserved beforehand: one copy, no zeroing, no regrowth. */
	class FCaptureArchive final : public FArchive
	{
	public:
		explicit FCaptureArchive(TArray<uint8>& InBytes) : Bytes(InBytes) { SetIsSaving(true); SetIsPersistent(true); }
		void Serialize(void* Data, int64 Length) override
		{
			if (Length <= 0 || IsError()) { return; }
			if (Bytes.Num() + Length > (int64)MAX_int32) { SetError(); return; }
			Bytes.Append(static_cast<const uint8*>(Data), (int32)Length);
		}
		int64 Tell() override { return Bytes.Num(); }
		int64 TotalSize() override { return Bytes.Num(); }

	private:
		TArray<uint8>& Bytes;
	};

	/**
	 * The most section bytes a save copies to write its file on a worker. Copying a mesh's hundreds of
	 * MiB into fresh memory costs the game thread as much as writing them: such a file is written in
	 * place. A texture's source of a few tens of MiB is copied in a fraction of what writing it takes.
	 */
	constexpr int64 MaxCapturedBytes = 32 << 20;

	/** The bytes of the sections that CaptureSections would copy (a pending section that takes a snapshot is not copied). */
	int64 CountCapturedBytes(const FRecordBulkSections& Bulk)
	{
		int64 Total = 0;
		for (const FRecordBulkSection& Section : Bulk.Sections)
		{
			if ((Section.Pending && !Section.Pending->CanSnapshotPending()) || Section.Borrowed.Num() > 0) { Total += Section.Size; }
		}
		return Total;
	}

	/**
	 * Makes every section independent of the objects, so the file can be written after they change:
	 * pending bulk data that can takes a read-only snapshot for the worker to write from, other pending
	 * data is written into memory, borrowed bytes are copied. False when a producer fails.
	 */
	bool CaptureSections(FRecordBulkSections& Bulk, int32 First)
	{
		for (int32 Index = First; Index < Bulk.Sections.Num(); ++Index)
		{
			FRecordBulkSection& Section = Bulk.Sections[Index];
			if (Section.Pending && Section.Pending->CanSnapshotPending())
			{
				Section.Snapshot = Section.Pending->SnapshotPending();
				Section.Pending = nullptr;
				if (!Section.Snapshot) { return false; }
			}
			else if (Section.Pending)
			{
				TArray<uint8> Made;
				Made.Reserve((int32)FMath::Min<int64>(Section.Size, MAX_int32));
				FCaptureArchive Writer(Made);
				if (!Section.Pending->WriteTo(Writer) || Writer.IsError() || Made.Num() != Section.Size) { return false; }
				Section.Bytes = MakeShared<const TArray<uint8>>(MoveTemp(Made));
				Section.Pending = nullptr;
			}
			else if (Section.Borrowed.Num() > 0)
			{
				TArray<uint8> Copy;
				Copy.Reserve((int32)Section.Borrowed.Num());
				Copy.Append(Section.Borrowed.GetData(), (int32)Section.Borrowed.Num());
				Section.Bytes = MakeShared<const TArray<uint8>>(MoveTemp(Copy));
				Section.Borrowed = {};
			}
		}
		return true;
	}

	FSavePackageResultStruct FailSave(const FString& Message, UPackage* Package, const FSavePackageArgs& Args)
	{
		if (!(Args.SaveFlags & SAVE_NoError)) { UE_LOG(LogSavePackage, Error, TEXT("%s"), *Message); }
		if (Args.Error) { Args.Error->Log(ELogVerbosity::Error, *Message); }
		UPackage::PackageSavedWithContextEvent.Broadcast(FString(), Package, FObjectPostSaveContext(false));
		return FSavePackageResultStruct(ESavePackageResult::Error);
	}
}

namespace UE::CoreUObject::Private
{
	bool IsLoadingPackage() { return GLoadDepth > 0; }
	uint64 GetOutermostLoadCount() { return GOutermostLoads; }
	FPackageLoadScope::FPackageLoadScope()
	{
		if (GLoadDepth++ == 0) { ++GOutermostLoads; }
	}
	FPackageLoadScope::~FPackageLoadScope() { --GLoadDepth; }
}

// Saving

namespace Tesku::Private::PackageFiles
{
	/** Test seams: roots whose saves fail, and the loads asked for per package. */
	struct FPackageFileSeams
	{
		FCriticalSection Lock;
		TSet<FString> RefusedSaveRoots;
		TMap<FString, int32> LoadAttempts;

		static FPackageFileSeams& Get()
		{
			static FPackageFileSeams* Seams = new FPackageFileSeams();
			return *Seams;
		}

		bool IsSaveRefused(const FString& PackageName)
		{
			FScopeLock Guard(&Lock);
			for (const FString& Root : RefusedSaveRoots)
			{
				if (PackageName.StartsWith(Root)) { return true; }
			}
			return false;
		}
	};
}

namespace
{
	std::atomic<int64> GPackageByteLimit{0};
	std::atomic<bool> GRecordsReadAhead{true};
}

void UE::Testing::SetPackageRecordsReadAhead(bool bReadAhead)
{
	GRecordsReadAhead.store(bReadAhead);
}

int64 UE::CoreUObject::Private::GetMaxPackageFileBytes()
{
	const int64 Lowered = GPackageByteLimit.load();
	return Lowered > 0 ? Lowered : MaxPackageFileBytes;
}

void UE::Testing::SetPackageByteLimit(int64 Bytes)
{
	GPackageByteLimit.store(Bytes);
}

void UE::Testing::SetSavesRefusedUnder(const FString& MountRoot, bool bRefused)
{
	Tesku::Private::PackageFiles::FPackageFileSeams& Seams = Tesku::Private::PackageFiles::FPackageFileSeams::Get();
	FScopeLock Guard(&Seams.Lock);
	if (bRefused) { Seams.RefusedSaveRoots.Add(MountRoot); }
	else { Seams.RefusedSaveRoots.Remove(MountRoot); }
}

int32 UE::Testing::GetPackageLoadAttempts(const FString& PackageName)
{
	Tesku::Private::PackageFiles::FPackageFileSeams& Seams = Tesku::Private::PackageFiles::FPackageFileSeams::Get();
	FScopeLock Guard(&Seams.Lock);
	const int32* Count = Seams.LoadAttempts.Find(PackageName);
	return Count ? *Count : 0;
}

namespace
{
	/** The load of the package between its steps, when this is the game thread outside any load. */
	FPackageBuild* FindBuildBetweenSteps(const FString& PackageName)
	{
		if (!IsInGameThread() || IsLoadingPackage()) { return nullptr; }
		FLoadingPackages& Loading = FLoadingPackages::Get();
		FScopeLock Guard(&Loading.Lock);
		FPackageBuild* const* Found = Loading.Builds.Find(PackageName);
		return Found ? *Found : nullptr;
	}
}

namespace
{
	/** One package of a save between the taking of its state and its finish. */
	struct FSaveInFlight
	{
		enum class EStage : uint8
		{
			/** Refused before anything was written: Message says why. */
			Refused,
			/** Gone while its state was taken: nothing was written, nothing is reported. */
			Ended,
			/** Kept in memory. */
			Stored,
			/** Its file written in place (bWritten) or queued (Queued). */
			Written,
		};
		EStage Stage = EStage::Refused;
		FString Message;
		/** Whether the package was still there when the save was refused. */
		bool bKeptAtRefusal = false;
		UPackage* Package = nullptr;
		FWeakObjectPtr Kept;
		FString PackageName;
		FString Written;
		int64 FileBytes = 0;
		uint64 DirtyMarks = 0;
		/** Held while the queued write may still take them. */
		TSharedPtr<FPackageBytes> Bytes;
		bool bWritten = false;
		TSharedPtr<FQueuedFileWrite> Queued;
	};
}

struct FPackageFiles
{
	static void SetLoadedFilename(UPackage* Package, const FString& Filename) { Package->LoadedFilename = Filename; }

	/** Saves one package as a list of one does. */
	static FSavePackageResultStruct Save(UPackage* Package, const TCHAR* Filename, const FSavePackageArgs& Args)
	{
		FPackageSaveInfo One;
		One.Package = Package;
		if (Filename) { One.Filename = Filename; }
		TArray<FSavePackageResultStruct> Results;
		SaveAll(TArrayView<const FPackageSaveInfo>(&One, 1), Args, Results);
		return Results[0];
	}

	/**
	 * Each package's state is taken in the list's order, a small file written at once; the large files
	 * are queued and written side by side once all are taken. Packages are finished in the list's
	 * order: those before the first queued file at once, as a save of each alone would.
	 */
	static void SaveAll(TArrayView<const FPackageSaveInfo> Packages, const FSavePackageArgs& Args, TArray<FSavePackageResultStruct>& OutResults)
	{
		OutResults.Reset();
		OutResults.SetNum(Packages.Num());
		TArray<FSaveInFlight> Saves;
		Saves.SetNum(Packages.Num());
		TArray<TSharedRef<FQueuedFileWrite>> Queue;
		int32 Finished = 0;
		// One clock for every package: the states taken one after another hold the loop no longer than one step.
		FGameThreadSteps Steps;
		for (int32 Index = 0; Index < Packages.Num(); ++Index)
		{
			// What was taken before is made independent of the objects, or written, already.
			if (Index > 0 && Steps.IsDue()) { Steps.Pass(); }
			Begin(Packages[Index].Package, *Packages[Index].Filename, Args, Steps, Saves[Index]);
			if (Saves[Index].Queued) { Queue.Add(Saves[Index].Queued.ToSharedRef()); }
			if (Queue.Num() == 0)
			{
				OutResults[Index] = Finish(Saves[Index], Args);
				Finished = Index + 1;
			}
		}
		WriteQueuedFilesWhileLoopRuns(Queue);
		// The snapshots are let go of before anyone hears of a save: an object read then is not copied.
		for (int32 Index = Finished; Index < Saves.Num(); ++Index) { ReleaseSnapshots(Saves[Index]); }
		for (int32 Index = Finished; Index < Saves.Num(); ++Index) { OutResults[Index] = Finish(Saves[Index], Args); }
	}

	static void ReleaseSnapshots(FSaveInFlight& Save)
	{
		if (!Save.Bytes) { return; }
		for (FRecordBulkSection& Section : Save.Bytes->Bulk.Sections) { Section.Snapshot = nullptr; }
	}

	/** Refuses the save: reported when it is finished. */
	static void Refuse(FSaveInFlight& Save, const FString& Message)
	{
		Save.Stage = FSaveInFlight::EStage::Refused;
		Save.Message = Message;
		Save.bKeptAtRefusal = Save.Kept.IsValid();
	}

	/** Takes the package's state and writes, stores or queues its file, or refuses it. */
	static void Begin(UPackage* Package, const TCHAR* Filename, const FSavePackageArgs& Args, FGameThreadSteps& Steps, FSaveInFlight& Save)
	{
		Save.Package = Package;
		Save.Kept = FWeakObjectPtr(Package);
		if (!Package) { return Refuse(Save, TEXT("Cannot save: no package was given.")); }
		const FString PackageName = Package->GetName();
		Save.PackageName = PackageName;
		if (Package == GetTransientPackage()) { return Refuse(Save, TEXT("The transient package is never saved.")); }
		FText Reason;
		if (!FPackageName::IsValidLongPackageName(PackageName, true, &Reason))
		{
			return Refuse(Save, FString::Printf(TEXT("Cannot save %s: %s"), *PackageName, *Reason.ToString()));
		}
		FPackageMount Mount;
		if (!FindMount(PackageName, Mount)) { return Refuse(Save, FString::Printf(TEXT("Cannot save %s: no mount holds it."), *PackageName)); }
		if (Mount.bReadOnly)
		{
			return Refuse(Save, FString::Printf(TEXT("Cannot save %s: %s is read-only."), *PackageName, *Mount.Root.LeftChop(1)));
		}
		// Its load is between steps (a save asked for during one of its passes): the package is made
		// whole first, as what is saved of it is what lookups see.
		if (FPackageBuild* Between = FindBuildBetweenSteps(PackageName))
		{
			Between->Step(nullptr);
			if (!Between->GetPackage()) { return Refuse(Save, FString::Printf(TEXT("Cannot save %s: its load was given up."), *PackageName)); }
		}
		if (Tesku::Private::PackageFiles::FPackageFileSeams::Get().IsSaveRefused(PackageName))
		{
			return Refuse(Save, FString::Printf(TEXT("Cannot save %s: its folder cannot be written."), *PackageName));
		}

		const FWeakObjectPtr& Kept = Save.Kept;
		const uint64 SaveSerial = FSaveSerials::Get().Begin(PackageName);
		TSharedPtr<FPackageBytes> Bytes;
		auto Capture = [&](FGameThreadSteps* Steps) {
			Bytes = MakeShared<FPackageBytes>();
			// A file is written straight from the objects' pending bulk data; a package kept in memory keeps bytes.
			Bytes->Bulk.bStreamPending = !Mount.bInMemory;
			const TArray<FSavedObject> Objects = GetSavedObjects(Package);
			for (const FSavedObject& Saved : Objects) { Saved.Object->PreSave(FObjectPreSaveContext()); }
			Save.DirtyMarks = Package->DirtyMarks;
			return WriteDocument(Package, Objects, Bytes->Bulk, Bytes->Document, Steps, SaveSerial);
		};
		EDocumentWrite Outcome = Capture(&Steps);
		if (Outcome == EDocumentWrite::Changed)
		{
			// Gone during the passes: nothing is left to save.
			if (!Kept.IsValid())
			{
				Save.Stage = FSaveInFlight::EStage::Ended;
				return;
			}
			// An object was destroyed or moved meanwhile, or a later save has begun: the package is taken
			// again as it is now, in one step, so the file this save writes last is the latest state.
			Outcome = Capture(nullptr);
		}
		if (Outcome == EDocumentWrite::TooDeep)
		{
			return Refuse(Save, FString::Printf(TEXT("Cannot save %s: its records nest too deeply to be written."), *PackageName));
		}
		const int64 FileBytes = Bytes->GetFileBytes();
		Save.FileBytes = FileBytes;
		// What the loader would refuse is never written: the old file, if any, stays as it was.
		if (FileBytes > GetMaxPackageFileBytes())
		{
			return Refuse(Save, FString::Printf(TEXT("Cannot save %s: it would take %lld bytes, more than the %lld a package may hold; it was not written."),
				*PackageName, (long long)FileBytes, (long long)GetMaxPackageFileBytes()));
		}
		if (Mount.bInMemory)
		{
			FInMemoryPackages::Get().StoreDocument(PackageName, Bytes);
			Save.Written = PackageName;
			Save.Stage = FSaveInFlight::EStage::Stored;
			return;
		}
		const FString Extension = Package->ContainsMap() ? FPackageName::GetMapPackageExtension() : FPackageName::GetAssetPackageExtension();
		FString Own;
		if (!FPackageName::TryConvertLongPackageNameToFilename(PackageName, Own, Extension))
		{
			return Refuse(Save, FString::Printf(TEXT("Cannot save %s: it has no file under %s."), *PackageName, *Mount.Root.LeftChop(1)));
		}
		FString Written = Filename && *Filename ? FPaths::ConvertRelativePathToFull(Filename) : Own;
		FPaths::NormalizeFilename(Written);
		FPaths::CollapseRelativeDirectories(Written);
		// Whatever the caller names, the file stays inside the mount's own folder.
		if (!IsFileInsideFolder(Written, Mount.GetContentPath()) || !FPackageName::IsPackageExtension(*FPaths::GetExtension(Written)))
		{
			return Refuse(Save, FString::Printf(TEXT("Cannot save %s to %s: package files stay inside %s."), *PackageName, *Written, *Mount.GetContentPath()));
		}
		// Nor may a link inside the folder lead it elsewhere, whoever made the link.
		if (!IsFileReallyInsideFolder(Written, Mount.GetContentPath()))
		{
			return Refuse(Save, FString::Printf(TEXT("Cannot save %s: %s leads out of %s through a link."), *PackageName, *Written, *Mount.GetContentPath()));
		}
		Save.Written = Written;
		Save.Bytes = Bytes;
		Save.Stage = FSaveInFlight::EStage::Written;
		bool bInBackground = false;
		if (ShouldWorkInBackground(FileBytes) && CountCapturedBytes(Bytes->Bulk) <= MaxCapturedBytes)
		{
			// The state is taken now: the bytes no longer come from the objects, which the loop's passes may change.
			bInBackground = CaptureSections(Bytes->Bulk);
		}
		if (bInBackground)
		{
			Save.Queued = QueueFileWrite(Written, FileBytes, [Written, Bytes]() {
				const bool bWritten = WriteFileAtomically(Written, [&Bytes](FArchive& Ar) { return WritePackageFile(Ar, *Bytes); });
				// The copies made for this write go now, not once the larger writes beside it have ended.
				for (FRecordBulkSection& Section : Bytes->Bulk.Sections) { Section.Bytes = nullptr; }
				return bWritten;
			});
			return;
		}
		WaitForFileWrite(Written);
		Save.bWritten = WriteFileAtomically(Written, [&Bytes](FArchive& Ar) { return WritePackageFile(Ar, *Bytes); });
		ReleaseSnapshots(Save);
		// What is left of the bytes is not needed to finish the save.
		Save.Bytes = nullptr;
	}

	/** Reports a refused save, or updates the saved package and raises its event. */
	static FSavePackageResultStruct Finish(FSaveInFlight& Save, const FSavePackageArgs& Args)
	{
		// A package gone since it was refused, during the passes of a later package, is reported as none.
		if (Save.Stage == FSaveInFlight::EStage::Refused)
		{
			return FailSave(Save.Message, Save.bKeptAtRefusal && !Save.Kept.IsValid() ? nullptr : Save.Package, Args);
		}
		if (Save.Stage == FSaveInFlight::EStage::Ended) { return FSavePackageResultStruct(ESavePackageResult::Error); }
		if (Save.Queued) { Save.bWritten = IsQueuedFileWritten(*Save.Queued); }
		Save.Queued = nullptr;
		Save.Bytes = nullptr;
		const bool bWritten = Save.Stage == FSaveInFlight::EStage::Stored || Save.bWritten;
		// A package gone during the passes has no state left to update.
		UPackage* Package = Save.Kept.IsValid() ? Save.Package : nullptr;
		if (!Package)
		{
			FSavePackageResultStruct Result(bWritten ? ESavePackageResult::Success : ESavePackageResult::Error);
			Result.TotalFileSize = bWritten ? Save.FileBytes : 0;
			return Result;
		}
		if (!bWritten) { return FailSave(FString::Printf(TEXT("Cannot save %s: %s cannot be written."), *Save.PackageName, *Save.Written), Package, Args); }

		Package->LoadedFilename = Save.Written;
		Package->ClearPackageFlags(PKG_NewlyCreated);
		Package->MarkAsFullyLoaded();
		// An edit made while the file was written is not in it: the package stays dirty.
		if (!(Args.SaveFlags & SAVE_KeepDirty) && Package->DirtyMarks == Save.DirtyMarks) { Package->SetDirtyFlag(false); }
		UPackage::PackageSavedWithContextEvent.Broadcast(Save.Written, Package, FObjectPostSaveContext(true));
		FSavePackageResultStruct Result(ESavePackageResult::Success);
		Result.TotalFileSize = Save.FileBytes;
		return Result;
	}

	static UPackage* Load(const FString& PackageName, uint32 LoadFlags)
	{
		{
			Tesku::Private::PackageFiles::FPackageFileSeams& Seams = Tesku::Private::PackageFiles::FPackageFileSeams::Get();
			FScopeLock Guard(&Seams.Lock);
			++Seams.LoadAttempts.FindOrAdd(PackageName);
		}
		const bool bQuiet = (LoadFlags & (LOAD_NoWarn | LOAD_Quiet)) != 0;
		// Asked for during a pass between the steps of its load: the rest is done now, in one step.
		if (FPackageBuild* Between = !(LoadFlags & LOAD_FindIfFail) ? FindBuildBetweenSteps(PackageName) : nullptr)
		{
			Between->Step(nullptr);
			return Between->GetPackage();
		}
		UPackage* Existing = FindPackage(nullptr, *PackageName);
		{
			FLoadingPackages& Loading = FLoadingPackages::Get();
			FScopeLock Guard(&Loading.Lock);
			if (Existing && Loading.Names.Contains(PackageName)) { return Existing; }
		}
		if (Existing && (Existing->IsFullyLoaded() || !FPackageName::DoesPackageExist(PackageName))) { return Existing; }
		if (LoadFlags & LOAD_FindIfFail) { return Existing; }
		if (!FPackageName::IsValidLongPackageName(PackageName, true))
		{
			if (!bQuiet) { UE_LOG(LogLinker, Warning, TEXT("Cannot load %s: it is no valid package name"), *PackageName); }
			return nullptr;
		}
		if (const FInMemoryPackages::FBuild* Build = FInMemoryPackages::Get().FindBuiltIn(PackageName)) { return LoadBuiltIn(PackageName, *Build); }

		TSharedPtr<const FPackageBytes> Bytes;
		FString Source;
		FString Error;
		TSharedPtr<FDocument> Parsed = MakeShared<FDocument>();
		bool bFound = false;
		bool bRead = false;
		// A large file is read and parsed on a worker, the loop running, and its bulk sections decoded
		// there into what their objects take; only the objects are made here.
		FString OnDisk;
		const bool bInBackground = FPackageName::DoesPackageExist(PackageName, &OnDisk) && ShouldWorkInBackground(IFileManager::Get().FileSize(*OnDisk));
		TArray<TSharedPtr<FBulkDataDecoded>> Decoded;
		auto ReadAndParse = [&]() {
			bFound = FindPackageBytes(PackageName, true, Bytes, Source, Error);
			bRead = bFound && ParseDocument(Bytes, PackageName, *Parsed, Error);
			if (!bRead || !bInBackground) { return; }
			if (GRecordsReadAhead.load()) { PrepareRecords(*Parsed); }
			Decoded.SetNum(Bytes->Bulk.Sections.Num());
			for (int32 Index = 0; Index < Decoded.Num(); ++Index)
			{
				const TSharedPtr<const TArray<uint8>>& Section = Bytes->Bulk.Sections[Index].Bytes;
				if (Section.IsValid()) { Decoded[Index] = UE::CoreUObject::DecodeBulkData(*Section); }
			}
		};
		if (bInBackground)
		{
			RunWhileLoopRuns(ReadAndParse);
			// Loaded meanwhile by a caller the passes ran: that load stands.
			UPackage* Now = FindPackage(nullptr, *PackageName);
			if (Now && Now->IsFullyLoaded()) { return Now; }
			Existing = Now;
		}
		else { ReadAndParse(); }
		if (!bFound)
		{
			if (!bQuiet || Error != TEXT("it does not exist")) { UE_LOG(LogLinker, Warning, TEXT("Cannot load %s: %s"), *PackageName, *Error); }
			return nullptr;
		}
		if (!bRead)
		{
			UE_LOG(LogLinker, Error, TEXT("Package %s (%s) could not be read and was not loaded: %s"), *PackageName, *Source, *Error);
			return nullptr;
		}
		UPackage* Package = Existing ? Existing : CreatePackage(*PackageName);
		if (!Package) { return nullptr; }
		// Made before the build's first step, whose load scope would keep the loop from running.
		FGameThreadSteps Steps;
		FPackageBuild Build(PackageName, Package, !Existing, Parsed, MoveTemp(Decoded), Source, bInBackground);
		Parsed.Reset();
		while (!Build.Step(&Steps))
		{
			Build.SetBetweenSteps(true);
			Steps.Pass();
			Build.SetBetweenSteps(false);
			// Finished by a load of it asked for during the pass.
			if (Build.HasEnded()) { break; }
			if (Build.IsPackageGone() || IsEngineExitRequested())
			{
				UE_LOG(LogLinker, Warning, TEXT("Package %s was not loaded: %s while it loaded"), *PackageName,
					Build.IsPackageGone() ? TEXT("it was removed") : TEXT("the engine was asked to exit"));
				Build.Abandon();
				return nullptr;
			}
		}
		return Build.GetPackage();
	}

	static bool ReadSummary(const FString& PackageName, FPackageSummary& OutSummary, FString* OutError, const FString* ListedFilename = nullptr)
	{
		if (const FInMemoryPackages::FBuild* Build = FInMemoryPackages::Get().FindBuiltIn(PackageName))
		{
			UPackage* Package = FindPackage(nullptr, *PackageName);
			if (!Package) { Package = LoadBuiltIn(PackageName, *Build); }
			if (!Package) { return false; }
			OutSummary = MakePackageSummary(Package);
			return true;
		}
		TSharedPtr<const FPackageBytes> Bytes;
		FString Source;
		FString Error;
		FPackageSummary Summary;
		bool bFound = false;
		if (ListedFilename && FindListedPackageFile(PackageName, *ListedFilename, Source))
		{
			TSharedPtr<FPackageBytes> Read = MakeShared<FPackageBytes>();
			bFound = ReadPackageFile(Source, false, *Read, Error);
			Bytes = MoveTemp(Read);
		}
		else { bFound = FindPackageBytes(PackageName, false, Bytes, Source, Error); }
		if (!bFound
			|| !ReadSummaryDocument(reinterpret_cast<const char*>(Bytes->Document.GetData()), Bytes->Document.Num(), PackageName, Summary, Error))
		{
			if (OutError) { *OutError = Error; }
			return false;
		}
		OutSummary = MoveTemp(Summary);
		OutSummary.Filename = Source;
		return true;
	}
};

void UE::CoreUObject::Private::SetLoadedFilename(UPackage* Package, const FString& Filename)
{
	FPackageFiles::SetLoadedFilename(Package, Filename);
}

FSavePackageResultStruct UPackage::Save(UPackage* InOuter, UObject*, const TCHAR* Filename, const FSavePackageArgs& SaveArgs)
{
	return FPackageFiles::Save(InOuter, Filename, SaveArgs);
}

UPackage* LoadPackage(UPackage*, const TCHAR* InLongPackageName, uint32 LoadFlags)
{
	if (!InLongPackageName || !*InLongPackageName) { return nullptr; }
	FString PackageName = InLongPackageName;
	// A file name is accepted too, as the engine does.
	if (!PackageName.StartsWith(TEXT("/")) || FPackageName::IsPackageExtension(*FPaths::GetExtension(PackageName)))
	{
		FString Converted;
		if (FPackageName::TryConvertFilenameToLongPackageName(PackageName, Converted)) { PackageName = Converted; }
	}
	return FPackageFiles::Load(FPackageName::ObjectPathToPackageName(PackageName), LoadFlags);
}

namespace UE::CoreUObject
{
	ESavePackageResult SavePackagesConcurrently(TArrayView<const FPackageSaveInfo> Packages, const FSavePackageArgs& SaveArgs,
		TArray<FSavePackageResultStruct>& OutResults)
	{
		FPackageFiles::SaveAll(Packages, SaveArgs, OutResults);
		for (const FSavePackageResultStruct& Result : OutResults)
		{
			if (!Result.IsSuccessful()) { return ESavePackageResult::Error; }
		}
		return ESavePackageResult::Success;
	}

	bool ReadPackageSummary(const FString& PackageName, FPackageSummary& OutSummary, FString* OutError)
	{
		return FPackageFiles::ReadSummary(PackageName, OutSummary, OutError);
	}

	bool ReadListedPackageSummary(const FString& PackageName, const FString& ListedFilename, FPackageSummary& OutSummary, FString* OutError)
	{
		return FPackageFiles::ReadSummary(PackageName, OutSummary, OutError, &ListedFilename);
	}

	FPackageSummary MakePackageSummary(const UPackage* Package)
	{
		FPackageSummary Summary;
		if (!Package) { return Summary; }
		Summary.PackageName = Package->GetFName();
		Summary.Filename = Package->GetLoadedFilename();
		TArray<UObject*> Inners;
		GetObjectsWithOuter(Package, Inners, false);
		for (const UObject* Object : Inners)
		{
			if (!Object->IsAsset()) { continue; }
			FPackageSummaryAsset Asset;
			Asset.ObjectName = Object->GetFName();
			Asset.ClassPath = FTopLevelAssetPath(Object->GetClass());
			Asset.Tags = GetAssetTags(Object);
			Summary.Assets.Add(MoveTemp(Asset));
		}
		GetPackageDependencies(Package, Summary.HardDependencies, Summary.SoftDependencies);
		return Summary;
	}

	TMap<FName, FString> GetAssetTags(const UObject* Asset)
	{
		TMap<FName, FString> Tags;
		if (!Asset) { return Tags; }
		TArray<UObject::FAssetRegistryTag> ClassTags;
		Asset->GetAssetRegistryTags(FAssetRegistryTagsContext(ClassTags));
		for (const UObject::FAssetRegistryTag& Tag : ClassTags) { Tags.Add(Tag.Name, Tag.Value); }
		const UPackage* Package = Asset->GetPackage();
		const UMetaData* MetaData = Package ? Package->FindMetaData() : nullptr;
		if (const TMap<FName, FString>* Values = MetaData ? MetaData->GetMapForObject(Asset) : nullptr)
		{
			const TSet<FName>& Published = UObject::GetMetaDataTagsForAssetRegistry();
			for (const TPair<FName, FString>& Value : *Values)
			{
				if (Published.Contains(Value.Key)) { Tags.Add(Value.Key, Value.Value); }
			}
		}
		return Tags;
	}

	bool DeletePackageFile(const FString& PackageName, FString* OutError)
	{
		FPackageMount Mount;
		if (!FindMount(PackageName, Mount))
		{
			if (OutError) { *OutError = FString::Printf(TEXT("%s is under no mounted root."), *PackageName); }
			return false;
		}
		if (Mount.bReadOnly)
		{
			if (OutError) { *OutError = FString::Printf(TEXT("Cannot delete %s: %s is read-only."), *PackageName, *Mount.Root.LeftChop(1)); }
			return false;
		}
		if (Mount.bInMemory)
		{
			FInMemoryPackages::Get().RemoveDocument(PackageName);
			return true;
		}
		FString Filename;
		while (FPackageName::DoesPackageExist(PackageName, &Filename))
		{
			// A link inside the folder may lead elsewhere: what lies there is not the project's to delete.
			if (!IsFileInsideFolder(Filename, Mount.GetContentPath()) || !IsFileReallyInsideFolder(Filename, Mount.GetContentPath()))
			{
				if (OutError) { *OutError = FString::Printf(TEXT("Cannot delete %s: it leads out of %s through a link."), *Filename, *Mount.GetContentPath()); }
				return false;
			}
			if (!IFileManager::Get().Delete(*Filename, false, true, true))
			{
				if (OutError) { *OutError = FString::Printf(TEXT("Cannot delete %s."), *Filename); }
				return false;
			}
		}
		return true;
	}
}
