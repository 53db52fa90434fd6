/*
 * Turns asset entries and times into JSON and back, and moves JSON values to and from disk.
 * Loading a list is Read followed by EntriesOf, and saving one is ValueOf followed by Write. A bad
 * element costs only itself, while a file without a usable array is reported through
 * bOutUnreadable, so a caller can tell it from an empty list.
 */
#include "Storage/TeskuListFiles.h"

#include <cmath>
#include "Api/TeskuApiRead.h"
#include "Dom/JsonObject.h"
#include "Dom/JsonValue.h"
#include "HAL/FileManager.h"
#include "Misc/FileHelper.h"
#include "Misc/Paths.h"
#include "Serialization/JsonReader.h"
#include "Serialization/JsonSerializer.h"
#include "Storage/TeskuFiles.h"

namespace UE::Tesku::ListFiles
{
	namespace
	{
		const FDateTime Epoch(1970, 1, 1);
	}

	double SecondsOf(const FDateTime& Time)
	{
		// The zero time lies in year 1 and would otherwise become a large negative number.
		if (Time == FDateTime()) { return 0.0; }
		const int64 Ticks = Time.GetTicks() - Epoch.GetTicks();
		const int64 Seconds = Ticks / ETimespan::TicksPerSecond;
		// The rest below a millisecond is cut off: 12,345,000 ticks after 1970 are 1 second and
		// 2,345,000 ticks, which give 234 milliseconds and so 1.234.
		const int64 Milliseconds = (Ticks % ETimespan::TicksPerSecond) / ETimespan::TicksPerMillisecond;
		return (double)Seconds + (double)Milliseconds / 1000.0;
	}

	FDateTime TimeOf(const TSharedPtr<FJsonValue>& Seconds)
	{
		if (!Seconds.IsValid() || Seconds->Type != EJson::Number) { return FDateTime(); }
		const double Value = Seconds->AsNumber();
		// Later than the calendar's end is no time either.
		const double Latest = (double)((FDateTime::MaxValue().GetTicks() - Epoch.GetTicks()) / ETimespan::TicksPerSecond) - 1.0;
		// Written as negations so that NaN, which fails every comparison, is turned away too.
		if (!(Value > 0.0) || !(Value < Latest)) { return FDateTime(); }
		const double Whole = std::floor(Value);
		// A fraction of .3456 gives 346. One of .9996 gives 1000, which carries into the next
		// second because ticks are added; the second taken off Latest leaves room for that.
		const int64 Milliseconds = (int64)std::floor((Value - Whole) * 1000.0 + 0.5);
		return FDateTime(Epoch.GetTicks() + (int64)Whole * ETimespan::TicksPerSecond + Milliseconds * ETimespan::TicksPerMillisecond);
	}

	TSharedPtr<FJsonValue> Read(const FString& Path, bool* bOutUnreadable)
	{
		// Cleared first, so a missing file or an empty path does not count as unreadable.
		if (bOutUnreadable) { *bOutUnreadable = false; }
		if (Path.IsEmpty() || !IFileManager::Get().FileExists(*Path)) { return nullptr; }
		FString Text;
		TSharedPtr<FJsonValue> Value;
		if (!FFileHelper::LoadFileToString(Text, *Path) || !FJsonSerializer::Deserialize(TJsonReaderFactory<TCHAR>::Create(Text), Value) || !Value.IsValid())
		{
			if (bOutUnreadable) { *bOutUnreadable = true; }
			return nullptr;
		}
		return Value;
	}

	bool Write(const FString& Path, const TSharedPtr<FJsonValue>& Value)
	{
		if (!Value.IsValid()) { return false; }
		FString Text;
		const TSharedRef<TJsonWriter<TCHAR, TCondensedJsonPrintPolicy<TCHAR>>> Writer = TJsonWriterFactory<TCHAR, TCondensedJsonPrintPolicy<TCHAR>>::Create(&Text);
		// Only an array or an object can be the top level; any other value returns false before
		// the disk is touched.
		const bool bSerialised = Value->Type == EJson::Array ? FJsonSerializer::Serialize(Value->AsArray(), Writer)
			: (Value->Type == EJson::Object && FJsonSerializer::Serialize(Value->AsObject(), Writer));
		if (!bSerialised) { return false; }
		// The first star or use can come before anything else made the cache folder.
		IFileManager::Get().MakeDirectory(*FPaths::GetPath(Path), true);
		return FTeskuFiles::WriteStringThrough(Path, Path + TEXT(".part"), Text);
	}

	TArray<FTeskuRecentEntry> EntriesOf(const TSharedPtr<FJsonValue>& Value)
	{
		TArray<FTeskuRecentEntry> Entries;
		if (!Value.IsValid() || Value->Type != EJson::Array) { return Entries; }
		for (const TSharedPtr<FJsonValue>& Element : Value->AsArray())
		{
			const TSharedPtr<FJsonObject> Object = TeskuApiRead::AsObjectOrNull(Element);
			FString AssetId;
			if (!Object.IsValid() || !Object->TryGetStringField(TEXT("asset_id"), AssetId) || AssetId.IsEmpty()) { continue; }
			FTeskuRecentEntry& Entry = Entries.AddDefaulted_GetRef();
			Entry.AssetId = MoveTemp(AssetId);
			// Name and project are optional: without them the entry stays, with those texts empty.
			Object->TryGetStringField(TEXT("name"), Entry.Name);
			Object->TryGetStringField(TEXT("project_id"), Entry.ProjectId);
			Entry.UsedAt = TimeOf(Object->TryGetField(TEXT("used_at")));
		}
		return Entries;
	}

	TSharedPtr<FJsonValue> ValueOf(const TArray<FTeskuRecentEntry>& Entries)
	{
		TArray<TSharedPtr<FJsonValue>> Array;
		for (const FTeskuRecentEntry& Entry : Entries)
		{
			const TSharedPtr<FJsonObject> Object = MakeShared<FJsonObject>();
			Object->SetStringField(TEXT("asset_id"), Entry.AssetId);
			Object->SetStringField(TEXT("name"), Entry.Name);
			Object->SetStringField(TEXT("project_id"), Entry.ProjectId);
			Object->SetNumberField(TEXT("used_at"), SecondsOf(Entry.UsedAt));
			Array.Add(MakeShared<FJsonValueObject>(Object));
		}
		return MakeShared<FJsonValueArray>(Array);
	}

	TArray<FTeskuRecentEntry> LoadEntries(const FString& Path, bool* bOutUnreadable)
	{
		bool bUnreadable = false;
		const TSharedPtr<FJsonValue> Value = Read(Path, &bUnreadable);
		// JSON that parses but is no array sets the flag here, and EntriesOf then gives no
		// entries. A missing file gives none either, but leaves the flag false.
		if (Value.IsValid() && Value->Type != EJson::Array) { bUnreadable = true; }
		if (bOutUnreadable) { *bOutUnreadable = bUnreadable; }
		return EntriesOf(Value);
	}
}
