/*
 * Converts a history entry to and from its JSON object. Two tables pair the JSON key of a plain
 * text field with a pointer to the struct member, and both directions loop over them, so one new
 * table row is enough to have a field read and written. The remaining fields are handled by hand,
 * since they are written even when empty or need a type check. Reading is lenient: a missing field
 * leaves its default and does not reject the entry.
 */
#include "History/TeskuHistoryEntry.h"

#include "Dom/JsonObject.h"
#include "Dom/JsonValue.h"

namespace Tesku::Private::HistoryEntry
{
	/** The text fields in the order the file writes them after "status". */
	struct FTextField
	{
		const TCHAR* Key;
		// A pointer to member, bound to a particular entry with .* when reading and ->* when
		// writing.
		FString FTeskuHistoryEntry::* Member;
	};

	const FTextField LeadingTexts[] = {
		{TEXT("error"), &FTeskuHistoryEntry::Error},
		{TEXT("prompt"), &FTeskuHistoryEntry::Prompt},
	};

	// Kept apart from the leading texts because settings and credits are written between the two
	// groups. Reading goes by key, so the order matters only for the file's layout.
	const FTextField TrailingTexts[] = {
		{TEXT("asset_id"), &FTeskuHistoryEntry::AssetId},
		{TEXT("name"), &FTeskuHistoryEntry::Name},
		{TEXT("asset_path"), &FTeskuHistoryEntry::AssetPath},
		{TEXT("material_path"), &FTeskuHistoryEntry::MaterialPath},
		{TEXT("actor_path"), &FTeskuHistoryEntry::ActorPath},
		{TEXT("look"), &FTeskuHistoryEntry::Look},
		{TEXT("picture"), &FTeskuHistoryEntry::Picture},
		{TEXT("before"), &FTeskuHistoryEntry::Before},
		{TEXT("after"), &FTeskuHistoryEntry::After},
	};

	FString HistoryText(const FJsonObject& Object, const TCHAR* Key)
	{
		FString Text;
		// A missing field and an empty text read the same, which is why WriteIfSet can leave empty
		// ones out.
		return Object.TryGetStringField(Key, Text) ? Text : FString();
	}

	void WriteIfSet(FJsonObject& Object, const TCHAR* Key, const FString& Text)
	{
		if (!Text.IsEmpty()) { Object.SetStringField(Key, Text); }
	}
}

FTeskuHistoryEntry FTeskuHistoryEntry::FromJson(const TSharedPtr<FJsonObject>& Object)
{
	using namespace Tesku::Private::HistoryEntry;
	FTeskuHistoryEntry Entry;
	// The result is then a default entry with an empty id; the caller gets no other sign.
	if (!Object.IsValid()) { return Entry; }
	Entry.Id = HistoryText(*Object, TEXT("id"));
	Entry.Kind = HistoryText(*Object, TEXT("kind"));
	Entry.Status = HistoryText(*Object, TEXT("status"));
	for (const FTextField& Field : LeadingTexts) { Entry.*Field.Member = HistoryText(*Object, Field.Key); }
	for (const FTextField& Field : TrailingTexts) { Entry.*Field.Member = HistoryText(*Object, Field.Key); }

	FDateTime When;
	const FString WhenText = HistoryText(*Object, TEXT("when"));
	// Parsed into a local first, so a failed parse cannot leave a half-set time in the entry.
	if (!WhenText.IsEmpty() && FDateTime::ParseIso8601(*WhenText, When)) { Entry.When = When; }

	const TSharedPtr<FJsonValue> Settings = Object->TryGetField(TEXT("settings"));
	// Points at the parsed object itself, not a copy.
	if (Settings.IsValid() && Settings->Type == EJson::Object) { Entry.Settings = Settings->AsObject(); }

	const TSharedPtr<FJsonValue> Credits = Object->TryGetField(TEXT("credits"));
	if (Credits.IsValid() && Credits->Type == EJson::Number)
	{
		const double Number = Credits->AsNumber();
		// Out-of-range credits from a hand-edited file are no credits, not a wrapped number.
		if (FMath::IsFinite(Number) && Number > (double)MIN_int32 - 1.0 && Number < (double)MAX_int32 + 1.0)
		{
			// The limits above lie one past the int32 range because the cast drops the fraction:
			// 2147483647.5 passes and becomes 2147483647, while 2147483648 is refused and Credits
			// stays unset. In the same way 12.9 becomes 12.
			Entry.Credits = (int32)Number;
		}
	}
	return Entry;
}

TSharedRef<FJsonObject> FTeskuHistoryEntry::ToJson() const
{
	using namespace Tesku::Private::HistoryEntry;
	const TSharedRef<FJsonObject> Object = MakeShared<FJsonObject>();
	Object->SetStringField(TEXT("id"), Id);
	Object->SetStringField(TEXT("kind"), Kind);
	Object->SetStringField(TEXT("when"), When.ToIso8601());
	Object->SetStringField(TEXT("status"), Status);
	for (const FTextField& Field : LeadingTexts) { WriteIfSet(*Object, Field.Key, this->*Field.Member); }
	if (Settings.IsValid() && Settings->Values.Num() > 0) { Object->SetObjectField(TEXT("settings"), Settings); }
	// Tests whether a value is set, not whether it is nonzero, so a run that cost 0 credits is
	// written as 0.
	if (Credits.IsSet()) { Object->SetNumberField(TEXT("credits"), Credits.GetValue()); }
	for (const FTextField& Field : TrailingTexts) { WriteIfSet(*Object, Field.Key, this->*Field.Member); }
	return Object;
}
