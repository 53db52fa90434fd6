// TTeskuBatchItemsKept: what a batch store keeps of each item of a batch (its text, or its copy),
// with the record and "version" value it was made of. The engine stamps a new version on an item
// with every change of it, so while the batch holds that record with that value, what is kept is
// still the item's; a change that gives no new version is told with Forget.
#pragma once

#include "CoreMinimal.h"
#include "Dom/JsonObject.h"
#include "Dom/JsonValue.h"

template <typename ValueType>
class TTeskuBatchItemsKept
{
public:
	/** What is kept of the item named Name, made again with Make() when bChanged or when the item
	 *  changed since it was made. */
	template <typename MakeType>
	const ValueType& Get(const FString& Name, const TSharedPtr<FJsonObject>& Item, bool bChanged, MakeType&& Make)
	{
		if (const ValueType* Known = bChanged ? nullptr : Find(Name, Item)) { return *Known; }
		Entries.Add(Name, FEntry{Item, Item->TryGetField(TEXT("version")), Make()});
		return Entries.FindChecked(Name).Value;
	}

	/** What is kept of the item named Name while it is still the item's; null when it must be made again. */
	const ValueType* Find(const FString& Name, const TSharedPtr<FJsonObject>& Item) const
	{
		const FEntry* Known = Entries.Find(Name);
		if (!Known || Known->Item != Item) { return nullptr; }
		static const FString VersionName(TEXT("version"));
		const TSharedPtr<FJsonValue>* Version = Item->Values.Find(VersionName);
		return Version && Version->IsValid() && Known->Version == *Version ? &Known->Value : nullptr;
	}

	/** As Get from Earlier (what was kept before a whole write), keeping the entry here too: after a
	 *  whole write only the batch's items of now are kept. */
	template <typename MakeType>
	const ValueType& GetFrom(TTeskuBatchItemsKept& Earlier, const FString& Name, const TSharedPtr<FJsonObject>& Item, MakeType&& Make)
	{
		Earlier.Get(Name, Item, false, Make);
		Entries.Add(Name, Earlier.Entries.FindChecked(Name));
		return Entries.FindChecked(Name).Value;
	}

	/** The item named Name changed without a new version: it is made again at its next Get. */
	void Forget(const FString& Name) { Entries.Remove(Name); }
	void Reserve(int32 Count) { Entries.Reserve(Count); }

private:
	struct FEntry
	{
		TSharedPtr<FJsonObject> Item;
		TSharedPtr<FJsonValue> Version;
		ValueType Value;
	};
	TMap<FString, FEntry> Entries;
};
