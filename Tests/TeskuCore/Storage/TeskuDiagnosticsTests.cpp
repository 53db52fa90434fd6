/*
 * Checks a journal of failure records kept as one JSON object per line. Append scrubs and shortens
 * a record, adds it after the existing lines, drops the oldest beyond a limit and returns the
 * journal's path, or an empty string on failure. Read returns records newest first, limited in
 * number and optionally filtered by kind. Tests that touch the disk use the fixture and often
 * compare the raw file as well as what Read returns, while the pure functions (Scrub, ScrubText,
 * RecordLine, IsSecretName) run as plain tests.
 */
#include "CoreMinimal.h"

#include <unistd.h>
#include <gtest/gtest.h>
#include "Serialization/JsonReader.h"
#include "Serialization/JsonSerializer.h"
#include "Serialization/JsonWriter.h"
#include "Settings/TeskuTestEnvironment.h"
#include "Storage/TeskuDiagnostics.h"
#include "Storage/TeskuSecretStore.h"
#include "TeskuTestHelpers.h"

namespace
{
	TSharedPtr<FJsonObject> Json(const FString& Text)
	{
		TSharedPtr<FJsonObject> Object;
		FJsonSerializer::Deserialize(TJsonReaderFactory<>::Create(Text), Object);
		// The result of Deserialize is not looked at; malformed text leaves Object null and stops
		// here, as a mistake in the test's own input.
		check(Object.IsValid());
		return Object;
	}

	std::string Write(const TSharedPtr<FJsonObject>& Object)
	{
		FString Out;
		// Condensed output has no spaces or line breaks, so a test can compare a whole object with
		// one exact string, field order included.
		FJsonSerializer::Serialize(Object.ToSharedRef(), TJsonWriterFactory<TCHAR, TCondensedJsonPrintPolicy<TCHAR>>::Create(&Out));
		return Utf8(Out);
	}

	TSharedPtr<FJsonObject> Record(const TCHAR* Kind, int32 Number)
	{
		// Kind goes into the JSON text unescaped, so it must not hold quotes or backslashes.
		return Json(FString::Printf(TEXT("{\"kind\":\"%s\",\"n\":%d}"), Kind, Number));
	}
}

class FTeskuDiagnosticsTest : public FTeskuTest
{
protected:
	// SetUp does not create the cache folder, so the first Append of a test has to make the whole
	// path itself.
	FString Folder() const { return Str(Root / "cache" / "diagnostics"); }
	std::filesystem::path Journal() const { return Root / "cache" / "diagnostics" / "failures.jsonl"; }
};

// Letter case does not matter, as PASSWORD and GRAPH_ID show. The table leans towards redacting:
// "monkey" counts as secret although it is harmless, while "job_key" is exempt because it
// identifies a job. Changing the matching rule means checking both sides of the table.
TEST(FTeskuDiagnostics, SecretNamesAreToldApartFromIdNames)
{
	const struct
	{
		const TCHAR* Name;
		bool bSecret;
	} Cases[] = {
		{TEXT("api_key"), true}, {TEXT("Authorization"), true}, {TEXT("channel_token"), true}, {TEXT("client_secret"), true},
		{TEXT("PASSWORD"), true}, {TEXT("set-cookie"), true}, {TEXT("keys"), true}, {TEXT("job_key"), false},
		{TEXT("pbr_asset_id"), false}, {TEXT("stage"), false}, {TEXT("node_id"), false}, {TEXT("GRAPH_ID"), false},
		{TEXT("project_id"), false}, {TEXT("execution_id"), false}, {TEXT("monkey"), true}, {TEXT(""), false},
	};
	for (const auto& Case : Cases) { EXPECT_EQ(FTeskuDiagnostics::IsSecretName(Case.Name), Case.bSecret) << Utf8(Case.Name); }
	EXPECT_EQ(Utf8(FTeskuDiagnostics::LogName()), "failures.jsonl");
	EXPECT_EQ(Utf8(FTeskuDiagnostics::LogPath(TEXT("/x/diagnostics"))), "/x/diagnostics/failures.jsonl");
	EXPECT_EQ(FTeskuDiagnostics::Keep, 500);
}

TEST(FTeskuDiagnostics, ScrubbingReplacesSecretValuesByName)
{
	const TSharedPtr<FJsonObject> Source = Json(TEXT(
		"{\"kind\":\"import\",\"api_key\":\"tk_abc\",\"empty_token\":\"\",\"null_secret\":null,"
		"\"details\":{\"password\":\"hunter2\",\"node_id\":\"n-1\",\"list\":[{\"token\":7},\"plain\"]},"
		"\"auth_token\":{\"a\":1},\"cookie\":12,\"text\":\"my password is visible only by name\"}"));
	// A secret name replaces its value whatever the type: the number 12 and the object {"a":1}
	// both become the marker. Empty strings and nulls stay, so a record still shows that no value
	// was there. The walk goes into nested objects and into objects inside arrays, but the word
	// "password" within a plain text changes nothing.
	const TSharedPtr<FJsonObject> Clean = FTeskuDiagnostics::Scrub(Source);
	EXPECT_EQ(Write(Clean),
		"{\"kind\":\"import\",\"api_key\":\"[redacted]\",\"empty_token\":\"\",\"null_secret\":null,"
		"\"details\":{\"password\":\"[redacted]\",\"node_id\":\"n-1\",\"list\":[{\"token\":\"[redacted]\"},\"plain\"]},"
		"\"auth_token\":\"[redacted]\",\"cookie\":\"[redacted]\",\"text\":\"my password is visible only by name\"}");
	EXPECT_EQ(Utf8(Source->GetStringField(TEXT("api_key"))), "tk_abc") << "the source is left alone";

	// Null input still gives something a caller can use without a check: a valid object for an
	// object, a JSON null for a value.
	ASSERT_TRUE(FTeskuDiagnostics::Scrub(TSharedPtr<FJsonObject>()).IsValid());
	EXPECT_EQ(FTeskuDiagnostics::Scrub(TSharedPtr<FJsonValue>())->Type, EJson::Null);
}

TEST_F(FTeskuDiagnosticsTest, AppendsKeepTheNewestRecordsAndReadsComeNewestFirst)
{
	// Numbers 0 to 6 are appended with a limit of 5, so 0 and 1 fall out and 2 to 6 remain. Even
	// numbers are imports and odd ones pbr, which leaves 5 and 3 for the filter below.
	for (int32 Number = 0; Number < 7; ++Number)
	{
		EXPECT_EQ(Utf8(FTeskuDiagnostics::Append(Folder(), Record(Number % 2 ? TEXT("pbr") : TEXT("import"), Number), 5)), Journal().string());
	}
	const TArray<TSharedPtr<FJsonObject>> All = FTeskuDiagnostics::Read(Folder(), 50, FString());
	ASSERT_EQ(All.Num(), 5);
	EXPECT_EQ(All[0]->GetIntegerField(TEXT("n")), 6);
	EXPECT_EQ(All[4]->GetIntegerField(TEXT("n")), 2);
	// The kind is stored in lower case and asked for in upper case, so the filter must ignore
	// case.
	const TArray<TSharedPtr<FJsonObject>> Pbr = FTeskuDiagnostics::Read(Folder(), 50, TEXT("PBR"));
	ASSERT_EQ(Pbr.Num(), 2);
	EXPECT_EQ(Pbr[0]->GetIntegerField(TEXT("n")), 5);
	EXPECT_EQ(Pbr[1]->GetIntegerField(TEXT("n")), 3);
	EXPECT_EQ(FTeskuDiagnostics::Read(Folder(), 1, FString()).Num(), 1);
	EXPECT_EQ(FTeskuDiagnostics::Read(Folder(), 1, FString())[0]->GetIntegerField(TEXT("n")), 6);
	EXPECT_TRUE(FTeskuDiagnostics::Read(Folder(), 50, TEXT("mint")).IsEmpty());
	EXPECT_TRUE(FTeskuDiagnostics::Read(Folder(), 0, FString()).IsEmpty());
	EXPECT_TRUE(Temporaries(Journal().parent_path()).empty());

	// One condensed record per line, a line break after the last, UTF-8 without a mark.
	const std::string Text = ReadText(Journal());
	// The oldest record kept is number 2, an import; the 21 characters end just before its number.
	EXPECT_EQ(Text.substr(0, 21), "{\"kind\":\"import\",\"n\":");
	EXPECT_EQ(Text.back(), '\n');
	EXPECT_EQ(std::count(Text.begin(), Text.end(), '\n'), 5);

	// A limit of 0 is no failure: the path is still returned, the new record is dropped along with
	// the old ones, and a lone line break remains.
	EXPECT_FALSE(FTeskuDiagnostics::Append(Folder(), Record(TEXT("x"), 9), 0).IsEmpty());
	EXPECT_EQ(ReadText(Journal()), "\n");
	EXPECT_TRUE(FTeskuDiagnostics::Read(Folder(), 10, FString()).IsEmpty());
}

TEST_F(FTeskuDiagnosticsTest, ReadingAMissingJournalFindsNothing)
{
	EXPECT_TRUE(FTeskuDiagnostics::Read(Folder(), 20, FString()).IsEmpty());
	// Reading must not create the journal as a side effect.
	EXPECT_FALSE(std::filesystem::exists(Journal()));
}

TEST_F(FTeskuDiagnosticsTest, LinesThatAreNoRecordsAreCarriedAlongButNotRead)
{
	// Five kinds of line: a record, broken text, an empty line, a line of blanks, and valid JSON
	// that is not an object. The two blank ones disappear on the next append, while the broken
	// text and the array keep their places.
	WriteText(Journal(), "{\"kind\":\"old\",\"n\":0}\nthis line is damaged\n\n   \n[1,2]\n");
	ASSERT_FALSE(FTeskuDiagnostics::Append(Folder(), Record(TEXT("import"), 1), 5).IsEmpty());
	EXPECT_EQ(ReadText(Journal()), "{\"kind\":\"old\",\"n\":0}\nthis line is damaged\n[1,2]\n{\"kind\":\"import\",\"n\":1}\n");
	const TArray<TSharedPtr<FJsonObject>> Records = FTeskuDiagnostics::Read(Folder(), 10, FString());
	// Four lines are in the file but two are objects, so Read skips the others without stopping at
	// them.
	ASSERT_EQ(Records.Num(), 2);
	EXPECT_EQ(Utf8(Records[1]->GetStringField(TEXT("kind"))), "old");

	// Once older than the newest records kept, the damaged line falls out.
	for (int32 Number = 2; Number < 6; ++Number) { FTeskuDiagnostics::Append(Folder(), Record(TEXT("import"), Number), 4); }
	// Four appends with a limit of 4 leave records 2 to 5, which are all newer than the damaged
	// line.
	EXPECT_EQ(ReadText(Journal()).find("damaged"), std::string::npos);
}

// Found by the journal's fuzzer: a NUL byte in a damaged line cut the journal off there when it was
// written back, so the record being appended, and every later one, was lost.
TEST_F(FTeskuDiagnosticsTest, ANulByteInADamagedLineLosesNoLaterRecord)
{
	using namespace std::string_literals;
	// The s suffix keeps the bytes after a NUL; a plain literal converted to std::string would end
	// at the first one. An octal digit straight after \0 would become part of the escape. The last
	// journal also lacks a final line break, so the next record must still start on a line of its
	// own.
	const std::string Journals[] = {
		"{\"kind\":\"old\",\"n\":0}\ndam\0aged\n"s,
		"\0\n"s,
		"{\"kind\":\"old\",\"n\":0,\"t\":\"a\0b\"}\n"s,
		"{\"kind\":\"old\"\0\0\0,\"n\":0}\n{\"kind\":\"older\"}"s,
	};
	for (const std::string& Text : Journals)
	{
		SCOPED_TRACE(testing::PrintToString(Text));
		WriteText(Journal(), Text);
		ASSERT_FALSE(FTeskuDiagnostics::Append(Folder(), Record(TEXT("import"), 1), 5).IsEmpty());
		// The second append has to read back what the first one wrote, which is where a journal
		// cut short at a NUL would show.
		ASSERT_FALSE(FTeskuDiagnostics::Append(Folder(), Record(TEXT("import"), 2), 5).IsEmpty());
		const TArray<TSharedPtr<FJsonObject>> Newest = FTeskuDiagnostics::Read(Folder(), 2, FString());
		ASSERT_EQ(Newest.Num(), 2);
		EXPECT_EQ(Newest[0]->GetIntegerField(TEXT("n")), 2);
		EXPECT_EQ(Newest[1]->GetIntegerField(TEXT("n")), 1);
	}
}

TEST_F(FTeskuDiagnosticsTest, RecordsAreScrubbedBeforeTheyAreWritten)
{
	const FString Key = TEXT("tk_live_journal_key_0042");
	// Append takes no key argument, so it has to learn the key from the secret store; the key must
	// be stored before the append for the error text to be scrubbed.
	ASSERT_TRUE(FTeskuSecretStore::Set(Key));
	// The text passes through Printf, so %% becomes a single percent sign and the two %s take the
	// key.
	const TSharedPtr<FJsonObject> Failure = Json(FString::Printf(TEXT(
		"{\"kind\":\"download\",\"params\":{\"api_key\":\"%s\",\"asset_id\":\"a-1\"},"
		"\"error\":\"401 for Bearer %s\","
		"\"log_tail\":[{\"text\":\"GET https://files.s3.example.com/a/model.usdz?X-Amz-Credential=AK%%2F1&X-Amz-Signature=ff00 failed\"},"
		"{\"text\":\"see https://api.tesku.example/api/public/v1/library?search=chair&page=2\"},"
		"{\"text\":\"(https://cdn.example/t.png?sig=abc&se=2030)\"}]}"),
		*Key, *Key));
	ASSERT_FALSE(FTeskuDiagnostics::Append(Folder(), Failure, FTeskuDiagnostics::Keep).IsEmpty());

	const std::string Text = ReadText(Journal());
	// Searching the raw file covers every field at once, including any that the checks below do
	// not name.
	EXPECT_EQ(Text.find(Utf8(Key)), std::string::npos);
	const TSharedPtr<FJsonObject> Stored = FTeskuDiagnostics::Read(Folder(), 1, FString())[0];
	EXPECT_EQ(Utf8(Stored->GetObjectField(TEXT("params"))->GetStringField(TEXT("api_key"))), "[redacted]");
	EXPECT_EQ(Utf8(Stored->GetObjectField(TEXT("params"))->GetStringField(TEXT("asset_id"))), "a-1");
	EXPECT_EQ(Utf8(Stored->GetStringField(TEXT("error"))), "401 for Bearer [redacted]");
	const TArray<TSharedPtr<FJsonValue>>& Tail = Stored->GetArrayField(TEXT("log_tail"));
	ASSERT_EQ(Tail.Num(), 3);
	// A signed query is removed from its question mark on, while the address and the words after
	// it stay. The library address below keeps its query because nothing in it looks like a
	// signature, and the closing bracket in the third text is not taken as part of the address.
	EXPECT_EQ(Utf8(Tail[0]->AsObject()->GetStringField(TEXT("text"))), "GET https://files.s3.example.com/a/model.usdz failed");
	EXPECT_EQ(Utf8(Tail[1]->AsObject()->GetStringField(TEXT("text"))), "see https://api.tesku.example/api/public/v1/library?search=chair&page=2");
	EXPECT_EQ(Utf8(Tail[2]->AsObject()->GetStringField(TEXT("text"))), "(https://cdn.example/t.png)");
	FTeskuSecretStore::Clear();
}

// The key is passed in here, so neither the store nor the fixture is needed. A signing parameter
// removes the whole query and the fragment, up to a blank or quote: "x?X-Goog-Signature=1#frag and
// more" becomes "x and more". An ordinary "?q=1" stays, and so does "?sig=1" after a word that
// merely begins with http.
TEST(FTeskuDiagnostics, TextIsScrubbedOfTheKeyAndOfSignedQueries)
{
	const struct
	{
		const TCHAR* Text;
		const char* Expected;
	} Cases[] = {
		{TEXT("key tk_given_secret_99 leaked twice: tk_given_secret_99"), "key [redacted] leaked twice: [redacted]"},
		{TEXT("https://b.example/x?X-Goog-Signature=1#frag and more"), "https://b.example/x and more"},
		{TEXT("http://b.example/x?token=abc"), "http://b.example/x"},
		{TEXT("https://b.example/x?Expires=1&Signature=2&Key-Pair-Id=3"), "https://b.example/x"},
		{TEXT("https://b.example/x?q=1"), "https://b.example/x?q=1"},
		{TEXT("httpd is no address?sig=1"), "httpd is no address?sig=1"},
		{TEXT("'https://a.example/?sig=1' and \"https://c.example/p?sv=2\""), "'https://a.example/' and \"https://c.example/p\""},
		{TEXT("no urls at all"), "no urls at all"},
	};
	for (const auto& Case : Cases) { EXPECT_EQ(Utf8(FTeskuDiagnostics::ScrubText(Case.Text, TEXT("tk_given_secret_99"))), Case.Expected) << Utf8(Case.Text); }
}

TEST_F(FTeskuDiagnosticsTest, AJournalOverItsSizeCapIsRotatedToItsNewestRecords)
{
	// Larger than the cap (left by an older build, or grown by hand): its newest part is read, and
	// an append keeps appending, dropping the oldest records.
	std::filesystem::create_directories(Journal().parent_path());
	const std::string Padding(1000, 'p');
	int32 Written = 0;
	{
		std::ofstream Out(Journal(), std::ios::binary);
		// The size is tested before each record, so the loop ends just after the file passes the
		// cap. Written is then the number of records, and the newest has the number Written - 1.
		// The enclosing braces close the stream, so that everything is on disk before Read.
		for (; (int64)Out.tellp() <= FTeskuDiagnostics::MaxJournalBytes; ++Written)
		{
			Out << "{\"kind\":\"old\",\"n\":" << Written << ",\"pad\":\"" << Padding << "\"}\n";
		}
	}
	const TArray<TSharedPtr<FJsonObject>> Before = FTeskuDiagnostics::Read(Folder(), 1, FString());
	ASSERT_EQ(Before.Num(), 1);
	EXPECT_EQ(Before[0]->GetIntegerField(TEXT("n")), Written - 1);

	EXPECT_FALSE(FTeskuDiagnostics::Append(Folder(), Record(TEXT("import"), 1), FTeskuDiagnostics::Keep).IsEmpty());
	EXPECT_LE((int64)std::filesystem::file_size(Journal()), FTeskuDiagnostics::MaxJournalBytes);
	const TArray<TSharedPtr<FJsonObject>> After = FTeskuDiagnostics::Read(Folder(), 2, FString());
	ASSERT_EQ(After.Num(), 2);
	EXPECT_EQ(Utf8(After[0]->GetStringField(TEXT("kind"))), "import");
	// The newest old record comes directly after the import, so making room must drop lines from
	// the old end.
	EXPECT_EQ(After[1]->GetIntegerField(TEXT("n")), Written - 1);
	EXPECT_TRUE(Temporaries(Journal().parent_path()).empty());
}

TEST_F(FTeskuDiagnosticsTest, HugeTextsAreCutSoLaterRecordsAreStillKept)
{
	// Nine records of 1 MiB of text each would come to more than 9 MiB if stored whole.
	const FString Huge = FString::ChrN(1024 * 1024, TEXT('m'));
	for (int32 Index = 0; Index < 9; ++Index)
	{
		TSharedPtr<FJsonObject> Failure = Record(TEXT("generate"), Index);
		Failure->SetStringField(TEXT("error"), Huge);
		ASSERT_FALSE(FTeskuDiagnostics::Append(Folder(), Failure, FTeskuDiagnostics::Keep).IsEmpty());
	}
	ASSERT_FALSE(FTeskuDiagnostics::Append(Folder(), Record(TEXT("import"), 9), FTeskuDiagnostics::Keep).IsEmpty());
	const TArray<TSharedPtr<FJsonObject>> Records = FTeskuDiagnostics::Read(Folder(), 20, FString());
	ASSERT_EQ(Records.Num(), 10);
	// Index 1 is the newest of the huge records, just behind the import. Its text keeps the first
	// MaxTextChars characters, followed by a note of how many were cut.
	const FString Cut = Records[1]->GetStringField(TEXT("error"));
	EXPECT_TRUE(Cut.StartsWith(FString::ChrN(FTeskuDiagnostics::MaxTextChars, TEXT('m')) + TEXT("... [")));
	EXPECT_TRUE(Cut.EndsWith(TEXT(" characters cut]")));
	EXPECT_LT((int64)std::filesystem::file_size(Journal()), 10 * FTeskuDiagnostics::MaxRecordBytes);
}

// Ten log lines of 4000 characters, 40,000 in all, fit into a record and stay. A hundred, 400,000
// in all, do not: log_tail is dropped and a truncated field is added, while kind and error
// survive. The table depends on MaxRecordBytes lying between these sizes.
TEST(FTeskuDiagnostics, ARecordTooLargeAfterCuttingKeepsItsPlainFields)
{
	const struct
	{
		const char* Name;
		int32 Elements;
		bool bTruncated;
	} Cases[] = {
		{"small", 10, false},
		{"many log lines", 100, true},
	};
	for (const auto& Case : Cases)
	{
		TSharedPtr<FJsonObject> Failure = Record(TEXT("generate"), 7);
		Failure->SetStringField(TEXT("error"), TEXT("It broke."));
		TArray<TSharedPtr<FJsonValue>> Lines;
		for (int32 Index = 0; Index < Case.Elements; ++Index) { Lines.Add(MakeShared<FJsonValueString>(FString::ChrN(4000, TEXT('l')))); }
		Failure->SetArrayField(TEXT("log_tail"), Lines);

		// This key text occurs nowhere in the record, so scrubbing changes nothing and size alone
		// decides the result.
		const FString Line = FTeskuDiagnostics::RecordLine(Failure, TEXT("not-the-key-at-all"));
		// The limit is in bytes, so the line is measured as UTF-8 and not by its number of
		// characters.
		EXPECT_LE(FTCHARToUTF8(*Line).Length(), FTeskuDiagnostics::MaxRecordBytes) << Case.Name;
		const TSharedPtr<FJsonObject> Stored = Json(Line);
		EXPECT_EQ(Utf8(Stored->GetStringField(TEXT("kind"))), "generate") << Case.Name;
		EXPECT_EQ(Utf8(Stored->GetStringField(TEXT("error"))), "It broke.") << Case.Name;
		EXPECT_EQ(Stored->HasField(TEXT("truncated")), Case.bTruncated) << Case.Name;
		EXPECT_EQ(Stored->HasField(TEXT("log_tail")), !Case.bTruncated) << Case.Name;
	}
}

TEST_F(FTeskuDiagnosticsTest, AJournalThatCannotBeReadIsLeftInPlace)
{
	// Something other than a file in its place.
	std::filesystem::create_directories(Journal().parent_path());
	std::filesystem::create_directories(Journal());
	// A journal that exists but cannot be read must fail the append. Treating it as empty would
	// replace its contents with the single new record.
	EXPECT_TRUE(FTeskuDiagnostics::Append(Folder(), Record(TEXT("import"), 1), 5).IsEmpty());
	EXPECT_TRUE(std::filesystem::is_directory(Journal()));
	EXPECT_TRUE(Temporaries(Journal().parent_path()).empty());

	// Root can read files whatever their permission bits, so the unreadable case below cannot be
	// set up for it.
	if (geteuid() == 0) { return; }
	std::filesystem::remove(Journal());
	WriteText(Journal(), "{\"kind\":\"precious\"}\n");
	std::filesystem::permissions(Journal(), std::filesystem::perms::none);
	EXPECT_TRUE(FTeskuDiagnostics::Append(Folder(), Record(TEXT("import"), 1), 5).IsEmpty());
	// Read permission has to come back before the test can compare the contents.
	std::filesystem::permissions(Journal(), std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
	EXPECT_EQ(ReadText(Journal()), "{\"kind\":\"precious\"}\n");
}

TEST_F(FTeskuDiagnosticsTest, AFolderThatCannotBeMadeStoresNothing)
{
	// A plain file named cache blocks the creation of cache/diagnostics, so Append must answer
	// with an empty path.
	WriteText(Root / "cache", "a file where the cache folder goes");
	EXPECT_TRUE(FTeskuDiagnostics::Append(Folder(), Record(TEXT("import"), 1), 5).IsEmpty());
}
