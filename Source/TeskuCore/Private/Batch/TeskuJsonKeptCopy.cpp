/*
 * Makes deep copies of JSON values that share with an earlier copy the parts whose source nodes
 * are unchanged. Make first asks IsOf whether the earlier copy still holds; if not, it builds a
 * new array or object node and calls itself for the children, handing each the earlier part that
 * matches it. IsOf compares node addresses, not contents, so a replaced node counts as a change
 * even when the new one reads the same. Successive copies share nodes, so a change written into
 * one would show in the others.
 */
#include "TeskuJsonKeptCopy.h"

#include "Dom/JsonObject.h"
#include "Dom/JsonValue.h"
#include "TeskuJson.h"

TSharedRef<FTeskuJsonKeptCopy> FTeskuJsonKeptCopy::Make(const TSharedPtr<FJsonValue>& Value, const TSharedPtr<FTeskuJsonKeptCopy>& Earlier)
{
	if (Earlier.IsValid() && Earlier->IsOf(Value)) { return Earlier.ToSharedRef(); }
	TSharedRef<FTeskuJsonKeptCopy> Kept = MakeShared<FTeskuJsonKeptCopy>();
	Kept->Source = Value;
	const TArray<TSharedPtr<FJsonValue>>* Elements = nullptr;
	const TSharedPtr<FJsonObject>* Object = nullptr;
	if (Value.IsValid() && Value->Type == EJson::Array && Value->TryGetArray(Elements))
	{
		// An element kept from before is found by what it was made of: elements move when others
		// are added or taken out before them.
		TMap<const FJsonValue*, TSharedPtr<FTeskuJsonKeptCopy>> Before;
		if (Earlier.IsValid())
		{
			// Raw pointers work as keys because each earlier part still holds its source node, so
			// no new node can take that address.
			for (const FPart& Part : Earlier->Parts) { Before.Add(Part.Kept->Source.Get(), Part.Kept); }
		}
		TArray<TSharedPtr<FJsonValue>> Copies;
		Copies.Reserve(Elements->Num());
		Kept->Parts.Reserve(Elements->Num());
		for (const TSharedPtr<FJsonValue>& Element : *Elements)
		{
			const TSharedPtr<FTeskuJsonKeptCopy>* Found = Before.Find(Element.Get());
			FPart& Part = Kept->Parts.AddDefaulted_GetRef();
			// If [a, b, c] became [b, c], both are found by address and only the array node is
			// made anew.
			Part.Kept = Make(Element, Found ? *Found : nullptr);
			Copies.Add(Part.Kept->Made);
		}
		Kept->Made = MakeShared<FJsonValueArray>(MoveTemp(Copies));
		return Kept;
	}
	if (Value.IsValid() && Value->Type == EJson::Object && Value->TryGetObject(Object))
	{
		Kept->SourceObject = *Object;
		TMap<FString, TSharedPtr<FTeskuJsonKeptCopy>> Before;
		if (Earlier.IsValid())
		{
			for (const FPart& Part : Earlier->Parts) { Before.Add(Part.Name, Part.Kept); }
		}
		TSharedPtr<FJsonObject> Copy = MakeShared<FJsonObject>();
		if (Object->IsValid())
		{
			for (const TPair<FString, TSharedPtr<FJsonValue>>& Member : (*Object)->Values)
			{
				FPart& Part = Kept->Parts.AddDefaulted_GetRef();
				Part.Name = Member.Key;
				Part.Kept = Make(Member.Value, Before.FindRef(Member.Key));
				Copy->SetField(Member.Key, Part.Kept->Made);
			}
		}
		Kept->Made = MakeShared<FJsonValueObject>(Copy);
		return Kept;
	}
	Kept->Made = FTeskuJson::DeepCopy(Value);
	return Kept;
}

bool FTeskuJsonKeptCopy::IsOf(const TSharedPtr<FJsonValue>& Value) const
{
	if (Value != Source) { return false; }
	if (!Value.IsValid()) { return true; }
	if (Value->Type == EJson::Array)
	{
		const TArray<TSharedPtr<FJsonValue>>* Elements = nullptr;
		if (!Value->TryGetArray(Elements) || Elements->Num() != Parts.Num()) { return false; }
		for (int32 Index = 0; Index < Parts.Num(); ++Index)
		{
			if (!Parts[Index].Kept->IsOf((*Elements)[Index])) { return false; }
		}
		return true;
	}
	if (Value->Type == EJson::Object)
	{
		const TSharedPtr<FJsonObject>* Object = nullptr;
		if (!Value->TryGetObject(Object) || *Object != SourceObject) { return false; }
		if (!Object->IsValid()) { return Parts.Num() == 0; }
		if ((*Object)->Values.Num() != Parts.Num()) { return false; }
		int32 Index = 0;
		for (const TPair<FString, TSharedPtr<FJsonValue>>& Member : (*Object)->Values)
		{
			// Parts follow the map's order, so the same members in another order also count as a
			// change; Make then still reuses each member by name.
			const FPart& Part = Parts[Index++];
			if (!(Part.Name == Member.Key) || !Part.Kept->IsOf(Member.Value)) { return false; }
		}
		return true;
	}
	// A string, number, boolean or null is never changed once made.
	return true;
}
