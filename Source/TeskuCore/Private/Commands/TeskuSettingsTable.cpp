/*
 * Keeps one process-wide list of setting definitions and reads, checks and writes settings through
 * it. The values live elsewhere: each definition carries callbacks, so a read runs its getter and
 * a write runs its setter. A definition has to be added before its name can be found, described or
 * set. A write first looks up and coerces the members it was given, and runs setters only when all
 * of them passed.
 */
#include "Commands/TeskuSettingsTable.h"

#include <cmath>
#include "Dom/JsonObject.h"
#include "Dom/JsonValue.h"

namespace
{
	TArray<FTeskuSettingDef>& Table()
	{
		// A function-local static is built on first use, so a definition added during another
		// file's static initialisation still finds a constructed array.
		static TArray<FTeskuSettingDef> Settings;
		return Settings;
	}

	// Reason completes the sentence after the name: "must be a number" reads as "Setting 'X' must
	// be a number."
	FTeskuError Refusal(const FTeskuSettingDef& Def, const FString& Reason)
	{
		return FTeskuError::Service(FString::Printf(TEXT("Setting '%s' %s."), *Def.Name, *Reason), TEXT("invalid_setting"));
	}

	FTeskuError Unknown(const FString& Name)
	{
		return FTeskuError::Service(FString::Printf(TEXT("Unknown setting: %s"), *Name), TEXT("invalid_setting"));
	}

	bool IsType(const FTeskuSettingDef& Def, const TCHAR* Type)
	{
		return Def.Type.Equals(Type, ESearchCase::IgnoreCase);
	}

	// Never returns a null pointer: a definition without a getter, or a getter that answers null,
	// reads as JSON null.
	TSharedPtr<FJsonValue> LiveValue(const FTeskuSettingDef& Def)
	{
		TSharedPtr<FJsonValue> Value = Def.Get ? Def.Get() : TSharedPtr<FJsonValue>();
		return Value.IsValid() ? Value : MakeShared<FJsonValueNull>();
	}

	TArray<FString> ChoicesOf(const FTeskuSettingDef& Def)
	{
		return Def.Choices ? Def.Choices() : TArray<FString>();
	}
}

void FTeskuSettingsTable::Add(FTeskuSettingDef Def)
{
	// Names are unique ignoring case. Adding "Scale" after "scale" drops the old entry and appends
	// the new one, so a replaced setting also moves to the end of the list.
	Table().RemoveAll([&Def](const FTeskuSettingDef& Each) { return Each.Name.Equals(Def.Name, ESearchCase::IgnoreCase); });
	Table().Add(MoveTemp(Def));
}

// The pointer aims into the shared array and holds only until the next Add, which can move the
// entries. Null when no name matches.
const FTeskuSettingDef* FTeskuSettingsTable::Find(const FString& Name)
{
	return Table().FindByPredicate([&Name](const FTeskuSettingDef& Each) { return Each.Name.Equals(Name, ESearchCase::IgnoreCase); });
}

const TArray<FTeskuSettingDef>& FTeskuSettingsTable::All()
{
	return Table();
}

// Checks a value without writing it. The JSON type must match exactly: the string "5" is refused
// for an int instead of being parsed.
TValueOrError<TSharedPtr<FJsonValue>, FTeskuError> FTeskuSettingsTable::Coerce(const FTeskuSettingDef& Def, const TSharedPtr<FJsonValue>& Value)
{
	if (!Value.IsValid())
	{
		return MakeError(Refusal(Def, TEXT("needs a value")));
	}
	if (IsType(Def, TEXT("boolean")))
	{
		if (Value->Type != EJson::Boolean)
		{
			return MakeError(Refusal(Def, TEXT("must be true or false")));
		}
		return MakeValue(Value);
	}
	if (IsType(Def, TEXT("int")) || IsType(Def, TEXT("float")))
	{
		double Number = 0.0;
		// A number that is not finite would pass every range test; it is no number at all here.
		if (Value->Type != EJson::Number || !Value->TryGetNumber(Number) || !std::isfinite(Number))
		{
			return MakeError(Refusal(Def, TEXT("must be a number")));
		}
		// floor(x + 0.5) is the nearest whole number: 3.0 gives 3 and passes, 2.5 gives 3 and is
		// refused.
		if (IsType(Def, TEXT("int")) && Number != std::floor(Number + 0.5))
		{
			return MakeError(Refusal(Def, TEXT("must be a whole number")));
		}
		// Both ends are allowed: with Min 0 and Max 10, 10 passes and 10.5 is refused.
		if (Number < Def.Min || Number > Def.Max)
		{
			return MakeError(Refusal(Def, FString::Printf(TEXT("must be between %s and %s"), *FString::SanitizeFloat(Def.Min, 0),
											   *FString::SanitizeFloat(Def.Max, 0))));
		}
		return MakeValue(MakeShared<FJsonValueNumber>(Number));
	}
	if (IsType(Def, TEXT("enum")))
	{
		const TArray<FString> Choices = ChoicesOf(Def);
		FString Text;
		// The match ignores case but the value goes on as the caller spelled it: "HIGH" for the
		// choice "high" reaches the setter as "HIGH".
		if (Value->Type == EJson::String && Value->TryGetString(Text)
			&& Choices.ContainsByPredicate([&Text](const FString& Choice) { return Choice.Equals(Text, ESearchCase::IgnoreCase); }))
		{
			return MakeValue(Value);
		}
		return MakeError(Refusal(Def, FString::Printf(TEXT("must be one of [%s]"), *FString::Join(Choices, TEXT(", ")))));
	}
	if (IsType(Def, TEXT("string")))
	{
		if (Value->Type != EJson::String)
		{
			return MakeError(Refusal(Def, TEXT("must be text")));
		}
		return MakeValue(Value);
	}
	// A definition of any other type can still be described and read, but is refused here even
	// when it has a setter.
	return MakeError(Refusal(Def, TEXT("can't be changed")));
}

TArray<TSharedPtr<FJsonValue>> FTeskuSettingsTable::Describe()
{
	TArray<TSharedPtr<FJsonValue>> Out;
	for (const FTeskuSettingDef& Def : Table())
	{
		TSharedPtr<FJsonObject> Entry = MakeShared<FJsonObject>();
		Entry->SetStringField(TEXT("name"), Def.Name);
		Entry->SetStringField(TEXT("type"), Def.Type);
		Entry->SetStringField(TEXT("label"), Def.Label);
		Entry->SetStringField(TEXT("description"), Def.Description);
		Entry->SetStringField(TEXT("group"), Def.Group);
		Entry->SetField(TEXT("value"), LiveValue(Def));
		// An enum without a Choices callback also fails the number test below, so its entry has
		// neither choices nor a range.
		if (IsType(Def, TEXT("enum")) && Def.Choices)
		{
			TArray<TSharedPtr<FJsonValue>> Choices;
			for (const FString& Choice : Def.Choices())
			{
				Choices.Add(MakeShared<FJsonValueString>(Choice));
			}
			Entry->SetArrayField(TEXT("choices"), Choices);
		}
		else if (IsType(Def, TEXT("int")) || IsType(Def, TEXT("float")))
		{
			Entry->SetNumberField(TEXT("min"), Def.Min);
			Entry->SetNumberField(TEXT("max"), Def.Max);
		}
		Out.Add(MakeShared<FJsonValueObject>(Entry));
	}
	return Out;
}

TSharedPtr<FJsonObject> FTeskuSettingsTable::Values()
{
	TSharedPtr<FJsonObject> Out = MakeShared<FJsonObject>();
	for (const FTeskuSettingDef& Def : Table())
	{
		Out->SetField(Def.Name, LiveValue(Def));
	}
	return Out;
}

// All or nothing applies to the checks, not to the writes: a setter that fails is listed under
// "failed" while the others stay applied, and the call still answers with a value. A null object
// writes nothing and answers with the current settings.
TValueOrError<TSharedPtr<FJsonObject>, FTeskuError> FTeskuSettingsTable::SetValues(const TSharedPtr<FJsonObject>& Values)
{
	struct FAccepted
	{
		FString Name;
		TFunction<FTeskuSettingDef::FSetResult(const TSharedPtr<FJsonValue>&)> Set;
		TSharedPtr<FJsonValue> Value;
	};

	TArray<FAccepted> Accepted;
	if (Values.IsValid())
	{
		for (const auto& Member : Values->Values)
		{
			const FTeskuSettingDef* Def = Find(Member.Key);
			// A setting without a setter is answered just like a name that does not exist.
			if (!Def || !Def->Set)
			{
				return MakeError(Unknown(Member.Key));
			}
			TValueOrError<TSharedPtr<FJsonValue>, FTeskuError> Coerced = Coerce(*Def, Member.Value);
			if (Coerced.HasError())
			{
				return MakeError(Coerced.StealError());
			}
			// The setter is copied: a setter may add to the table, which would move the entries.
			Accepted.Add(FAccepted{Member.Key, Def->Set, Coerced.StealValue()});
		}
	}

	TArray<FString> Applied;
	TArray<TSharedPtr<FJsonValue>> Failed;
	for (const FAccepted& Each : Accepted)
	{
		const FTeskuSettingDef::FSetResult Written = Each.Set(Each.Value);
		if (Written.HasValue())
		{
			Applied.Add(Each.Name);
			continue;
		}
		TSharedPtr<FJsonObject> Failure = MakeShared<FJsonObject>();
		Failure->SetStringField(TEXT("name"), Each.Name);
		Failure->SetStringField(TEXT("message"), Written.GetError().Message);
		Failed.Add(MakeShared<FJsonValueObject>(Failure));
	}
	// Sorting makes the answer independent of the order in which the members were given.
	Applied.Sort([](const FString& A, const FString& B) { return A.Compare(B, ESearchCase::IgnoreCase) < 0; });

	TArray<TSharedPtr<FJsonValue>> AppliedValues;
	for (const FString& Name : Applied)
	{
		AppliedValues.Add(MakeShared<FJsonValueString>(Name));
	}
	TSharedPtr<FJsonObject> Answer = MakeShared<FJsonObject>();
	Answer->SetArrayField(TEXT("applied"), AppliedValues);
	// Read after the setters ran, so the answer shows what is now in force. The class name is
	// needed because the parameter Values hides the method.
	Answer->SetObjectField(TEXT("settings"), FTeskuSettingsTable::Values());
	if (!Failed.IsEmpty())
	{
		Answer->SetArrayField(TEXT("failed"), Failed);
	}
	return MakeValue(Answer);
}
