/*
 * Keeps a journal of JSON records, one to a line with the newest last, and hides keys and signed
 * queries before they are written. Append reads the existing lines, adds the one RecordLine makes,
 * trims by count and by bytes, and replaces the whole file. RecordLine works in stages: Scrub goes
 * by field names, ScrubStrings by what the texts contain, then CapTexts shortens them. Read walks
 * the lines from the end and returns the newest matches first.
 */
#include "Storage/TeskuDiagnostics.h"

#include "Containers/StringConv.h"
#include "HAL/FileManager.h"
#include "Serialization/Archive.h"
#include "Misc/FileHelper.h"
#include "Misc/Paths.h"
#include "Serialization/JsonReader.h"
#include "Serialization/JsonSerializer.h"
#include "Serialization/JsonWriter.h"
#include "Policies/CondensedJsonPrintPolicy.h"
#include "Settings/TeskuConfig.h"
#include "Storage/TeskuFiles.h"

namespace
{
	const TCHAR* const Redacted = TEXT("[redacted]");

	/** Keys shorter than this are too short to be found reliably inside other text. */
	constexpr int32 MinSecretLength = 8;

	// Append starts a new journal for Missing but gives up on Unreadable; Read returns no records
	// for either.
	enum class EJournalRead : uint8
	{
		Read,
		Missing,
		Unreadable,
	};

	/** The last MaxBytes of the file as text; a line cut at the start is dropped. */
	bool LoadTail(const FString& Path, int64 MaxBytes, FString& OutText)
	{
		const TUniquePtr<FArchive> Reader(IFileManager::Get().CreateFileReader(*Path));
		if (!Reader) { return false; }
		const int64 Size = Reader->TotalSize();
		if (Size < 0) { return false; }
		// With a cap of 400 bytes, a file of 1000 is read from 600 and one of 300 from 0.
		const int64 Start = FMath::Max<int64>(0, Size - MaxBytes);
		TArray<uint8> Bytes;
		Bytes.SetNumUninitialized((int32)(Size - Start));
		Reader->Seek(Start);
		if (Bytes.Num() > 0) { Reader->Serialize(Bytes.GetData(), Bytes.Num()); }
		if (Reader->IsError()) { return false; }
		int32 First = 0;
		if (Start > 0)
		{
			// The start may fall inside a line or a multi-byte character, and skipping to the
			// newline drops both remains. The newline itself stays as a blank line, which
			// ReadLines leaves out. A tail without any newline gives empty text.
			while (First < Bytes.Num() && Bytes[First] != '\n') { ++First; }
		}
		const FUTF8ToTCHAR Text((const ANSICHAR*)Bytes.GetData() + First, Bytes.Num() - First);
		OutText = FString(Text.Length(), Text.Get());
		return true;
	}

	/** The journal's non-blank lines, unchanged; of a journal over the cap only its newest part. */
	EJournalRead ReadLines(const FString& Path, TArray<FString>& OutLines)
	{
		IFileManager& Files = IFileManager::Get();
		// A folder at the journal's path counts as unreadable, so Append does not try to replace
		// it.
		if (!Files.FileExists(*Path)) { return Files.DirectoryExists(*Path) ? EJournalRead::Unreadable : EJournalRead::Missing; }
		FString Text;
		if (!LoadTail(Path, FTeskuDiagnostics::MaxJournalBytes, Text)) { return EJournalRead::Unreadable; }
		TArray<FString> Lines;
		Text.ParseIntoArrayLines(Lines, false);
		for (FString& Line : Lines)
		{
			if (!Line.TrimStartAndEnd().IsEmpty()) { OutLines.Add(MoveTemp(Line)); }
		}
		return EJournalRead::Read;
	}

	// JSON escapes line breaks inside strings, so the condensed text is always one journal line.
	FString Condensed(const TSharedPtr<FJsonObject>& Object)
	{
		FString Line;
		FJsonSerializer::Serialize(Object.ToSharedRef(), TJsonWriterFactory<TCHAR, TCondensedJsonPrintPolicy<TCHAR>>::Create(&Line));
		return Line;
	}

	// The journal's and records' caps count bytes as stored, not characters: an "é" is one
	// character but two bytes.
	int64 Utf8Length(const FString& Text)
	{
		return FTCHARToUTF8(*Text, Text.Len()).Length();
	}

	/** Every text of the value cut to the journal's text cap. */
	TSharedPtr<FJsonValue> CapTexts(const TSharedPtr<FJsonValue>& Value)
	{
		if (!Value.IsValid()) { return Value; }
		switch (Value->Type)
		{
		case EJson::String:
		{
			const FString Text = Value->AsString();
			if (Text.Len() <= FTeskuDiagnostics::MaxTextChars) { return Value; }
			return MakeShared<FJsonValueString>(FTeskuDiagnostics::CapText(Text));
		}
		case EJson::Array:
		{
			TArray<TSharedPtr<FJsonValue>> Elements;
			for (const TSharedPtr<FJsonValue>& Element : Value->AsArray()) { Elements.Add(CapTexts(Element)); }
			return MakeShared<FJsonValueArray>(Elements);
		}
		case EJson::Object:
		{
			const TSharedPtr<FJsonObject> Copy = MakeShared<FJsonObject>();
			if (const TSharedPtr<FJsonObject> Source = Value->AsObject())
			{
				// Names are cut as well, so two that agree up to the cap end as one field, holding
				// the value copied last.
				for (const auto& Field : Source->Values) { Copy->SetField(Field.Key.Left(FTeskuDiagnostics::MaxTextChars), CapTexts(Field.Value)); }
			}
			return MakeShared<FJsonValueObject>(Copy);
		}
		default:
			return Value;
		}
	}

	/** Query names that make an address a signed one: the signature and what it covers. */
	bool IsSigningParameter(const FString& Name)
	{
		const FString Lower = Name.ToLower();
		// These must match the whole name: "se" as a mere part would also hit "search".
		static const TCHAR* const Exact[] = {TEXT("signature"), TEXT("sig"), TEXT("se"), TEXT("sp"), TEXT("sv"), TEXT("st"), TEXT("expires"),
			TEXT("policy"), TEXT("key-pair-id"), TEXT("credential"), TEXT("awsaccesskeyid"), TEXT("googleaccessid")};
		for (const TCHAR* Word : Exact)
		{
			if (Lower == Word) { return true; }
		}
		return Lower.StartsWith(TEXT("x-amz-")) || Lower.StartsWith(TEXT("x-goog-")) || FTeskuDiagnostics::IsSecretName(Lower);
	}

	bool IsUrlEnd(TCHAR Char)
	{
		return FChar::IsWhitespace(Char) || Char == TEXT('"') || Char == TEXT('\'') || Char == TEXT('<') || Char == TEXT('>') || Char == TEXT('`')
			|| Char == TEXT(')') || Char == TEXT(']') || Char == TEXT('}');
	}

	/** Signed addresses keep scheme, host and path; their query string (and fragment) goes. */
	FString StripSignedQueries(const FString& Text)
	{
		// Index is the first character not yet copied to Out. Each turn copies the text before the
		// next match, then the match itself, and moves past both.
		FString Out;
		int32 Index = 0;
		while (Index < Text.Len())
		{
			const int32 Http = Text.Find(TEXT("http"), ESearchCase::IgnoreCase, ESearchDir::FromStart, Index);
			if (Http == INDEX_NONE)
			{
				Out += Text.Mid(Index);
				break;
			}
			const FString Rest = Text.Mid(Http);
			const bool bUrl = Rest.StartsWith(TEXT("http://"), ESearchCase::IgnoreCase) || Rest.StartsWith(TEXT("https://"), ESearchCase::IgnoreCase);
			if (!bUrl)
			{
				// A bare "http", as in "httpd", is copied and stepped over; otherwise the search
				// would find it again and never end.
				Out += Text.Mid(Index, Http + 4 - Index);
				Index = Http + 4;
				continue;
			}
			int32 End = Http;
			while (End < Text.Len() && !IsUrlEnd(Text[End])) { ++End; }
			const FString Url = Text.Mid(Http, End - Http);
			Out += Text.Mid(Index, Http - Index);

			int32 Question = INDEX_NONE;
			bool bSigned = false;
			if (Url.FindChar(TEXT('?'), Question))
			{
				FString Query = Url.Mid(Question + 1);
				int32 Hash = INDEX_NONE;
				// The fragment is cut off first, so it does not count as part of the last
				// parameter.
				if (Query.FindChar(TEXT('#'), Hash)) { Query.LeftInline(Hash); }
				TArray<FString> Pairs;
				Query.ParseIntoArray(Pairs, TEXT("&"), true);
				for (const FString& Pair : Pairs)
				{
					FString Name = Pair;
					int32 Equals = INDEX_NONE;
					if (Pair.FindChar(TEXT('='), Equals)) { Name = Pair.Left(Equals); }
					// One signing name is enough, because the query is dropped as a whole.
					if (IsSigningParameter(Name)) { bSigned = true; break; }
				}
			}
			// "a.png?w=5&sig=abc" at the end of an address becomes "a.png", while "a.png?w=5"
			// stays whole. Question is a valid position whenever bSigned is true.
			Out += bSigned ? Url.Left(Question) : Url;
			Index = End;
		}
		return Out;
	}

	/** The strings of a record made fit for the journal, keys and structure kept. */
	TSharedPtr<FJsonValue> ScrubStrings(const TSharedPtr<FJsonValue>& Value, const FString& Secret)
	{
		if (!Value.IsValid()) { return Value; }
		switch (Value->Type)
		{
		case EJson::String:
		{
			const FString Original = Value->AsString();
			const FString Clean = FTeskuDiagnostics::ScrubText(Original, Secret);
			// The comparison minds case, so a change of case alone would count; an unchanged value
			// is shared rather than copied.
			return Clean.Equals(Original, ESearchCase::CaseSensitive) ? Value : MakeShared<FJsonValueString>(Clean);
		}
		case EJson::Array:
		{
			TArray<TSharedPtr<FJsonValue>> Elements;
			for (const TSharedPtr<FJsonValue>& Element : Value->AsArray()) { Elements.Add(ScrubStrings(Element, Secret)); }
			return MakeShared<FJsonValueArray>(Elements);
		}
		case EJson::Object:
		{
			const TSharedPtr<FJsonObject> Source = Value->AsObject();
			const TSharedPtr<FJsonObject> Copy = MakeShared<FJsonObject>();
			if (Source.IsValid())
			{
				for (const auto& Field : Source->Values) { Copy->SetField(Field.Key, ScrubStrings(Field.Value, Secret)); }
			}
			return MakeShared<FJsonValueObject>(Copy);
		}
		default:
			return Value;
		}
	}
}

FString FTeskuDiagnostics::LogPath(const FString& Folder)
{
	return FPaths::Combine(Folder, LogName());
}

FString FTeskuDiagnostics::Append(const FString& Folder, const TSharedPtr<FJsonObject>& Record, int32 InKeep)
{
	IFileManager::Get().MakeDirectory(*Folder, true);
	const FString Path = LogPath(Folder);
	TArray<FString> Lines;
	// A journal that is there but cannot be read would be lost if it were replaced.
	if (ReadLines(Path, Lines) == EJournalRead::Unreadable) { return FString(); }

	Lines.Add(RecordLine(Record));

	// Of 5 lines with 3 to keep, the first 2 go. A negative count acts as 0, which drops even the
	// new record.
	const int32 Kept = FMath::Max(InKeep, 0);
	if (Lines.Num() > Kept) { Lines.RemoveAt(0, Lines.Num() - Kept); }
	// The oldest records go first, so the journal never grows past what it reads back.
	int64 Bytes = 0;
	// The extra byte is the newline that ends each line in the file.
	for (const FString& Each : Lines) { Bytes += Utf8Length(Each) + 1; }
	int32 Dropped = 0;
	// The loop only counts; the lines are removed together below. It stops before the last line,
	// so the newest record stays even if it alone is over the cap.
	while (Dropped < Lines.Num() - 1 && Bytes > MaxJournalBytes) { Bytes -= Utf8Length(Lines[Dropped++]) + 1; }
	if (Dropped > 0) { Lines.RemoveAt(0, Dropped); }

	const FString Text = FString::Join(Lines, TEXT("\n")) + TEXT("\n");
	// The path is returned only after a successful write; an empty string means nothing was
	// stored.
	return FTeskuFiles::WriteStringAtomically(Path, Text) ? Path : FString();
}

FString FTeskuDiagnostics::RecordLine(const TSharedPtr<FJsonObject>& Record, const FString& Secret)
{
	// An empty Secret means the configured key. Looking it up here spares ScrubText a lookup for
	// each string, unless that key is empty too.
	const FString Key = Secret.IsEmpty() ? FTeskuConfig::Effective().ApiKey : Secret;
	// Scrubbing has to come before the cut: a key split by the cap would no longer match as a
	// whole, and its first part would stay in the text.
	const TSharedPtr<FJsonObject> Clean = CapTexts(ScrubStrings(MakeShared<FJsonValueObject>(Scrub(Record)), Key))->AsObject();
	FString Line = Condensed(Clean);
	if (Utf8Length(Line) <= MaxRecordBytes) { return Line; }

	// Too many fields, or too large arrays: keep the plain fields of the top level, which say what
	// failed and when, and note that the rest was left out.
	const TSharedPtr<FJsonObject> Reduced = MakeShared<FJsonObject>();
	int64 Bytes = 0;
	for (const auto& Field : Clean->Values)
	{
		if (!Field.Value.IsValid() || Field.Value->Type == EJson::Array || Field.Value->Type == EJson::Object) { continue; }
		// This is an estimate made before escaping, so the sum stops at half the cap to leave room
		// for growth. The first field to pass that limit ends the loop, and later ones are left
		// out even if small.
		Bytes += Utf8Length(Field.Key) + Utf8Length(Field.Value->AsString()) + 8;
		if (Bytes > MaxRecordBytes / 2) { break; }
		Reduced->SetField(Field.Key, Field.Value);
	}
	Reduced->SetBoolField(TEXT("truncated"), true);
	return Condensed(Reduced);
}

TArray<TSharedPtr<FJsonObject>> FTeskuDiagnostics::Read(const FString& Folder, int32 Limit, const FString& Kind)
{
	TArray<TSharedPtr<FJsonObject>> Records;
	TArray<FString> Lines;
	if (Limit <= 0 || ReadLines(LogPath(Folder), Lines) != EJournalRead::Read) { return Records; }
	// Append puts new lines at the end, so walking backwards gives the newest first and can stop
	// at Limit.
	for (int32 Index = Lines.Num() - 1; Index >= 0 && Records.Num() < Limit; --Index)
	{
		TSharedPtr<FJsonObject> Record;
		// A line that does not parse is passed over and does not count towards Limit.
		if (!FJsonSerializer::Deserialize(TJsonReaderFactory<>::Create(Lines[Index]), Record) || !Record.IsValid()) { continue; }
		if (!Kind.IsEmpty())
		{
			FString RecordKind;
			// With a filter set, a record without a "kind" text is left out.
			if (!Record->TryGetStringField(TEXT("kind"), RecordKind) || !RecordKind.Equals(Kind, ESearchCase::IgnoreCase)) { continue; }
		}
		Records.Add(Record);
	}
	return Records;
}

bool FTeskuDiagnostics::IsSecretName(const FString& Name)
{
	const FString Lower = Name.ToLower();
	// The suffixes are tested first because some contain a secret word: "job_key" stays readable
	// although it has "key" in it, while "api_key" is hidden.
	static const TCHAR* const IdSuffixes[] = {TEXT("asset_id"), TEXT("node_id"), TEXT("graph_id"), TEXT("project_id"), TEXT("execution_id"), TEXT("job_key")};
	for (const TCHAR* Suffix : IdSuffixes)
	{
		if (Lower.EndsWith(Suffix, ESearchCase::CaseSensitive)) { return false; }
	}
	static const TCHAR* const SecretWords[] = {TEXT("key"), TEXT("token"), TEXT("secret"), TEXT("password"), TEXT("authorization"), TEXT("cookie")};
	for (const TCHAR* Word : SecretWords)
	{
		if (Lower.Contains(Word, ESearchCase::CaseSensitive)) { return true; }
	}
	return false;
}

TSharedPtr<FJsonObject> FTeskuDiagnostics::Scrub(const TSharedPtr<FJsonObject>& Object)
{
	const TSharedPtr<FJsonObject> Copy = MakeShared<FJsonObject>();
	if (!Object.IsValid()) { return Copy; }
	for (const auto& Field : Object->Values)
	{
		const TSharedPtr<FJsonValue>& Value = Field.Value;
		// A blank value stays as it is, so the journal still shows that the key or token was not
		// set.
		const bool bBlank = !Value.IsValid() || Value->Type == EJson::Null || (Value->Type == EJson::String && Value->AsString().IsEmpty());
		if (IsSecretName(Field.Key) && !bBlank)
		{
			// The whole value is replaced, whatever its type, so an array or object under such a
			// name does not keep its inner fields.
			Copy->SetStringField(Field.Key, Redacted);
			continue;
		}
		// This calls the overload for values, which comes back here for nested objects, so names
		// are checked at every depth.
		Copy->SetField(Field.Key, Scrub(Value));
	}
	return Copy;
}

TSharedPtr<FJsonValue> FTeskuDiagnostics::Scrub(const TSharedPtr<FJsonValue>& Value)
{
	// A missing value becomes a JSON null, so the field keeps its place in the record.
	if (!Value.IsValid()) { return MakeShared<FJsonValueNull>(); }
	if (Value->Type == EJson::Array)
	{
		TArray<TSharedPtr<FJsonValue>> Elements;
		for (const TSharedPtr<FJsonValue>& Element : Value->AsArray()) { Elements.Add(Scrub(Element)); }
		return MakeShared<FJsonValueArray>(Elements);
	}
	if (Value->Type == EJson::Object) { return MakeShared<FJsonValueObject>(Scrub(Value->AsObject())); }
	return Value;
}

FString FTeskuDiagnostics::ScrubText(const FString& Text, const FString& Secret)
{
	FString Clean = Text;
	const FString Key = Secret.IsEmpty() ? FTeskuConfig::Effective().ApiKey : Secret;
	if (Key.Len() >= MinSecretLength) { Clean.ReplaceInline(*Key, Redacted, ESearchCase::CaseSensitive); }
	return StripSignedQueries(Clean);
}

FString FTeskuDiagnostics::CapText(const FString& Text)
{
	if (Text.Len() <= MaxTextChars) { return Text; }
	// The note comes on top of the cap: with a cap of 10, a text of 25 keeps 10 characters and
	// ends in "... [15 characters cut]".
	return Text.Left(MaxTextChars) + FString::Printf(TEXT("... [%d characters cut]"), Text.Len() - MaxTextChars);
}
