// Throughput of the JSON stand-in against the library under it, RapidJSON's own DOM reading and
// writing the same bytes in the same run: a 2 MB document shaped like the service's asset
// records, a 4,096-asset listing of small objects, and a document of long strings. Prints MB/s
// (of each document's UTF-8 size, per second of the thread's CPU time, so that a busy machine
// does not skew them) and the stand-in's speed as a share of the library's.
#include "CoreMinimal.h"
#include "Dom/JsonObject.h"
#include "Serialization/JsonSerializer.h"

#include <algorithm>
#include <cstdlib>
#include <cstdio>
#include <random>
#include <rapidjson/document.h>
#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>
#include <time.h>

#include "../Support/BenchmarkStallMeter.h"

namespace
{
	// A lower bound for the records document, in UTF-8 bytes; the finished text may be somewhat
	// larger.
	constexpr SIZE_T TargetBytes = 2 * 1024 * 1024;
	constexpr int32 Rounds = 25;

	// Two entries are not ASCII, so character and byte counts differ: "Café" is 4 characters but 5
	// bytes in UTF-8, and "金属" is 2 characters but 6 bytes.
	const TCHAR* const Words[] = {
		TEXT("oak"), TEXT("chair"), TEXT("rusty"), TEXT("lamp"), TEXT("stone"), TEXT("crate"), TEXT("kitchen"),
		TEXT("sci-fi"), TEXT("barrel"), TEXT("Café"), TEXT("table"), TEXT("wall"), TEXT("door"), TEXT("金属"),
	};

	// Builds one record with a mix of strings, numbers, a boolean, a null, an array and a nested
	// object. It advances the caller's generator, so adding or removing a draw changes the records
	// after it too.
	TSharedRef<FJsonObject> MakeRecord(std::mt19937& Random, int32 Index)
	{
		// The distribution includes its upper bound, hence the minus one.
		std::uniform_int_distribution<int32> Word(0, UE_ARRAY_COUNT(Words) - 1);
		std::uniform_real_distribution<double> Unit(0.0, 1.0);
		const TSharedRef<FJsonObject> Record = MakeShared<FJsonObject>();
		// The random half varies the text, while the index half keeps ids unique within a
		// document.
		Record->SetStringField(TEXT("id"), FString::Printf(TEXT("asset_%08x%08x"), (uint32)Random(), (uint32)Index));
		Record->SetStringField(TEXT("name"), FString::Printf(TEXT("%s %s %d"), Words[Word(Random)], Words[Word(Random)], Index));
		// The quotes and the line break must be escaped in JSON, which makes both readers and
		// writers leave their plain-text path.
		Record->SetStringField(TEXT("description"), FString::Printf(TEXT("A \"%s\" made for the %s scene.\nReady to place."), Words[Word(Random)], Words[Word(Random)]));
		Record->SetStringField(TEXT("created_at"), TEXT("2026-03-14T09:26:53Z"));
		Record->SetNumberField(TEXT("polygon_count"), (double)(1000 + Random() % 200000));
		// Rounded to cents: a draw of 0.123456 gives 1234.56, rounds to 1235 and is stored as
		// 12.35. The scale below keeps its full precision, so the documents hold both short and
		// long decimals.
		Record->SetNumberField(TEXT("price"), std::round(Unit(Random) * 10000.0) / 100.0);
		Record->SetNumberField(TEXT("scale"), Unit(Random) * 3.0);
		Record->SetBoolField(TEXT("minted"), Random() % 2 == 0);
		// Both branches are converted to the base pointer because the conditional operator needs
		// one common type. About a third of the records get the null.
		Record->SetField(TEXT("collection_id"), Random() % 3 == 0 ? TSharedPtr<FJsonValue>(MakeShared<FJsonValueNull>())
			: TSharedPtr<FJsonValue>(MakeShared<FJsonValueString>(TEXT("col_main"))));
		TArray<TSharedPtr<FJsonValue>> Tags;
		for (int32 Tag = 0; Tag < 4; ++Tag) { Tags.Add(MakeShared<FJsonValueString>(Words[Word(Random)])); }
		Record->SetArrayField(TEXT("tags"), Tags);
		const TSharedRef<FJsonObject> Bounds = MakeShared<FJsonObject>();
		TArray<TSharedPtr<FJsonValue>> Min, Max;
		for (int32 Axis = 0; Axis < 3; ++Axis)
		{
			// Minimums lie at or below zero and maximums at or above it, so a box is never
			// inverted.
			Min.Add(MakeShared<FJsonValueNumber>(-Unit(Random) * 50.0));
			Max.Add(MakeShared<FJsonValueNumber>(Unit(Random) * 50.0));
		}
		Bounds->SetArrayField(TEXT("min"), Min);
		Bounds->SetArrayField(TEXT("max"), Max);
		Record->SetObjectField(TEXT("bounds_cm"), Bounds);
		Record->SetStringField(TEXT("thumbnail_url"), FString::Printf(TEXT("https://cdn.example.test/thumbs/%d.webp?size=256"), Index));
		return Record;
	}

	// Serializes without optional whitespace, the same print policy the timed engine write uses.
	FString Condensed(const TSharedRef<FJsonObject>& Root)
	{
		FString Text;
		FJsonSerializer::Serialize(Root, TJsonWriterFactory<TCHAR, TCondensedJsonPrintPolicy<TCHAR>>::Create(&Text));
		return Text;
	}

	FString MakeRecords()
	{
		// A fixed seed, so that repeated runs of the same build measure the same document.
		std::mt19937 Random(1234);
		TArray<TSharedPtr<FJsonValue>> Assets;
		const TSharedRef<FJsonObject> Root = MakeShared<FJsonObject>();
		Root->SetNumberField(TEXT("version"), 3);
		for (int32 Index = 0;; ++Index)
		{
			Assets.Add(MakeShared<FJsonValueObject>(MakeRecord(Random, Index)));
			// Measuring the size means serializing everything so far, so it is done once per 256
			// records, at index 255, 511 and so on. The loop has no other exit, and the record
			// count is a multiple of 256.
			if (Index % 256 == 255)
			{
				Root->SetArrayField(TEXT("assets"), Assets);
				const FString Text = Condensed(Root);
				if ((SIZE_T)FTCHARToUTF8(Text).Length() >= TargetBytes) { return Text; }
			}
		}
	}

	/** A listing page of 4,096 small asset objects, as the library's listings send them. */
	FString MakeListing()
	{
		std::mt19937 Random(99);
		TArray<TSharedPtr<FJsonValue>> Assets;
		for (int32 Index = 0; Index < 4096; ++Index)
		{
			const TSharedRef<FJsonObject> Asset = MakeShared<FJsonObject>();
			Asset->SetStringField(TEXT("primary_asset_id"), FString::Printf(TEXT("a%06d"), Index));
			Asset->SetStringField(TEXT("kind"), Index % 3 == 0 ? TEXT("PBR_MATERIAL") : TEXT("MODEL"));
			Asset->SetNumberField(TEXT("size"), (double)(Random() % 100000));
			Asset->SetBoolField(TEXT("deleted"), false);
			Assets.Add(MakeShared<FJsonValueObject>(Asset));
		}
		const TSharedRef<FJsonObject> Root = MakeShared<FJsonObject>();
		Root->SetArrayField(TEXT("assets"), Assets);
		Root->SetStringField(TEXT("next_cursor"), TEXT("c4096"));
		return Condensed(Root);
	}

	/** Long strings: prompts and descriptions of 32 KB with quotes, line breaks and non-ASCII text. */
	FString MakeLongStrings()
	{
		TArray<TSharedPtr<FJsonValue>> Texts;
		for (int32 Index = 0; Index < 64; ++Index)
		{
			FString Text;
			// The length is in characters, so 64 texts hold at least 64 * 32768 = 2,097,152 of
			// them, and more bytes in UTF-8. Printing the current length into each line keeps the
			// lines of a text different.
			while (Text.Len() < 32 * 1024)
			{
				Text += FString::Printf(TEXT("Line %d of a \"long\" prompt: a café table in 金属, weathered.\n"), Text.Len());
			}
			Texts.Add(MakeShared<FJsonValueString>(Text));
		}
		const TSharedRef<FJsonObject> Root = MakeShared<FJsonObject>();
		Root->SetArrayField(TEXT("texts"), Texts);
		return Condensed(Root);
	}

	/** CPU seconds of this thread: the machine is shared, and wall time there measures the neighbours too. */
	double ThreadSeconds()
	{
		// This clock counts the calling thread alone; work handed to another thread would be
		// missing from the figures.
		timespec Now{};
		clock_gettime(CLOCK_THREAD_CPUTIME_ID, &Now);
		return (double)Now.tv_sec + (double)Now.tv_nsec * 1e-9;
	}

	/** Keeps the best time of Function; Release runs untimed after it, so freeing a result is not counted. */
	template <typename FunctionType, typename ReleaseType>
	void TimeOnce(double& Best, FunctionType&& Function, ReleaseType&& Release)
	{
		const double Start = ThreadSeconds();
		Function();
		// The clock is read before Release runs. The minimum is kept because interference can add
		// time to a round but hardly take any away.
		Best = std::min(Best, ThreadSeconds() - Start);
		Release();
	}

	// Results are folded into this volatile so that the compiler cannot drop the timed work as
	// unused.
	volatile SIZE_T GSink = 0;

	struct FFigures
	{
		// The starting values are far above any real time, so the first round replaces them.
		double EngineRead = 1e30;
		double EngineWrite = 1e30;
		double LibraryRead = 1e30;
		double LibraryWrite = 1e30;
	};

	// Returns the best time in seconds for the four operations on one text. Each write uses the
	// tree its own reader produced earlier in the same round, so the reads must come first.
	FFigures Measure(const FString& Text)
	{
		// Converted once, outside the timings: the library parses these UTF-8 bytes, while the
		// engine reader takes the FString as it is.
		const FTCHARToUTF8 Utf8(Text);
		const std::string Bytes(Utf8.Get(), (SIZE_T)Utf8.Length());
		FFigures Figures;
		TSharedPtr<FJsonObject> Tree;
		TSharedPtr<FJsonObject> Object;
		FString Out;
		rapidjson::Document Document;
		TUniquePtr<rapidjson::Document> Parsed;
		TUniquePtr<rapidjson::StringBuffer> Buffer;
		// The four are timed in turn within each round, so a neighbour's load falls on all of them alike.
		for (int32 Round = 0; Round < Rounds; ++Round)
		{
			// The release step moves the new tree into Tree for the write below. That frees the
			// previous round's tree off the clock and leaves Object empty for the next read.
			TimeOnce(Figures.EngineRead,
				[&] { FJsonSerializer::Deserialize(TJsonReaderFactory<>::Create(Text), Object); },
				[&] { Tree = MoveTemp(Object); Object.Reset(); });
			// Without a tree the engine write has nothing to serialize, and ToSharedRef needs a
			// valid pointer, so the benchmark stops here.
			if (!Tree.IsValid())
			{
				std::fprintf(stderr, "A document did not read back.\n");
				std::exit(1);
			}
			// A fresh document each round makes the parser pay for its allocations. Swap hands the
			// parsed tree to Document for the library write, and Reset then frees the one from the
			// round before.
			TimeOnce(Figures.LibraryRead,
				[&] { Parsed = MakeUnique<rapidjson::Document>(); Parsed->Parse(Bytes.data(), Bytes.size()); },
				[&] { GSink = GSink + (SIZE_T)Parsed->IsObject(); Document.Swap(*Parsed); Parsed.Reset(); });
			// Out is emptied after the clock stops, so the next round grows its string from
			// nothing, as the library does with its new buffer.
			TimeOnce(Figures.EngineWrite,
				[&] { FJsonSerializer::Serialize(Tree.ToSharedRef(), TJsonWriterFactory<TCHAR, TCondensedJsonPrintPolicy<TCHAR>>::Create(&Out)); },
				[&] { GSink = GSink + (SIZE_T)Out.Len(); Out.Empty(); });
			TimeOnce(Figures.LibraryWrite,
				[&] {
					Buffer = MakeUnique<rapidjson::StringBuffer>();
					rapidjson::Writer<rapidjson::StringBuffer> Writer(*Buffer);
					Document.Accept(Writer);
				},
				[&] { GSink = GSink + Buffer->GetSize(); Buffer.Reset(); });
		}
		return Figures;
	}
}

int main()
{
	struct FDocument
	{
		const char* Name;
		FString Text;
	};
	const FDocument Documents[] = {
		{"asset records", MakeRecords()},
		{"4,096-asset listing", MakeListing()},
		{"long strings", MakeLongStrings()},
	};
	std::printf("best of %d rounds of thread CPU time; MB/s of each document's UTF-8 size; share = stand-in speed / library speed\n", Rounds);
	std::printf("%-20s %8s  %10s %10s %6s  %10s %10s %6s\n", "document", "MB", "read", "library", "share", "write", "library", "share");
	bool bGoalsMet = true;
	for (const FDocument& Document : Documents)
	{
		const double Megabytes = (double)FTCHARToUTF8(Document.Text).Length() / (1024.0 * 1024.0);
		const FFigures Figures = Measure(Document.Text);
		// Both sides handle the same document, so the ratio of speeds is the inverse ratio of
		// times: 10 ms for the library against 16 ms for the engine gives 0.625.
		const double ReadShare = Figures.LibraryRead / Figures.EngineRead;
		const double WriteShare = Figures.LibraryWrite / Figures.EngineWrite;
		// One document below either limit settles the result for the whole run. It is reported in
		// the text alone; the exit code stays 0.
		bGoalsMet = bGoalsMet && ReadShare >= 0.5 && WriteShare >= 0.6;
		std::printf("%-20s %8.2f  %10.1f %10.1f %6.2f  %10.1f %10.1f %6.2f\n", Document.Name, Megabytes,
			Megabytes / Figures.EngineRead, Megabytes / Figures.LibraryRead, ReadShare,
			Megabytes / Figures.EngineWrite, Megabytes / Figures.LibraryWrite, WriteShare);
	}
	std::printf("goals (read share >= 0.50, write share >= 0.60 on every document): %s\n", bGoalsMet ? "met" : "not met");
	UE::Benchmarks::FStallMeter::PrintNoGameThreadWork("the throughput of the JSON reader and writer alone, in thread CPU time, outside any engine loop");
	return 0;
}
