// Throughput of the JSON stand-in against the library under it, on a document shaped like the
// service's asset listings. Prints MB/s (of the document's UTF-8 size) and the ratios.
#include "CoreMinimal.h"
#include "Dom/JsonObject.h"
#include "Serialization/JsonSerializer.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <random>
#include <rapidjson/document.h>
#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>

namespace
{
	constexpr SIZE_T TargetBytes = 2 * 1024 * 1024;
	constexpr int32 Rounds = 15;

	const TCHAR* const Words[] = {
		TEXT("oak"), TEXT("chair"), TEXT("rusty"), TEXT("lamp"), TEXT("stone"), TEXT("crate"), TEXT("kitchen"),
		TEXT("sci-fi"), TEXT("barrel"), TEXT("Café"), TEXT("table"), TEXT("wall"), TEXT("door"), TEXT("金属"),
	};

	TSharedRef<FJsonObject> MakeRecord(std::mt19937& Random, int32 Index)
	{
		std::uniform_int_distribution<int32> Word(0, UE_ARRAY_COUNT(Words) - 1);
		std::uniform_real_distribution<double> Unit(0.0, 1.0);
		const TSharedRef<FJsonObject> Record = MakeShared<FJsonObject>();
		Record->SetStringField(TEXT("id"), FString::Printf(TEXT("asset_%08x%08x"), (uint32)Random(), (uint32)Index));
		Record->SetStringField(TEXT("name"), FString::Printf(TEXT("%s %s %d"), Words[Word(Random)], Words[Word(Random)], Index));
		Record->SetStringField(TEXT("description"), FString::Printf(TEXT("A \"%s\" made for the %s scene.\nReady to place."), Words[Word(Random)], Words[Word(Random)]));
		Record->SetStringField(TEXT("created_at"), TEXT("2026-03-14T09:26:53Z"));
		Record->SetNumberField(TEXT("polygon_count"), (double)(1000 + Random() % 200000));
		Record->SetNumberField(TEXT("price"), std::round(Unit(Random) * 10000.0) / 100.0);
		Record->SetNumberField(TEXT("scale"), Unit(Random) * 3.0);
		Record->SetBoolField(TEXT("minted"), Random() % 2 == 0);
		Record->SetField(TEXT("collection_id"), Random() % 3 == 0 ? TSharedPtr<FJsonValue>(MakeShared<FJsonValueNull>())
			: TSharedPtr<FJsonValue>(MakeShared<FJsonValueString>(TEXT("col_main"))));
		TArray<TSharedPtr<FJsonValue>> Tags;
		for (int32 Tag = 0; Tag < 4; ++Tag) { Tags.Add(MakeShared<FJsonValueString>(Words[Word(Random)])); }
		Record->SetArrayField(TEXT("tags"), Tags);
		const TSharedRef<FJsonObject> Bounds = MakeShared<FJsonObject>();
		TArray<TSharedPtr<FJsonValue>> Min, Max;
		for (int32 Axis = 0; Axis < 3; ++Axis)
		{
			Min.Add(MakeShared<FJsonValueNumber>(-Unit(Random) * 50.0));
			Max.Add(MakeShared<FJsonValueNumber>(Unit(Random) * 50.0));
		}
		Bounds->SetArrayField(TEXT("min"), Min);
		Bounds->SetArrayField(TEXT("max"), Max);
		Record->SetObjectField(TEXT("bounds_cm"), Bounds);
		Record->SetStringField(TEXT("thumbnail_url"), FString::Printf(TEXT("https://cdn.example.test/thumbs/%d.webp?size=256"), Index));
		return Record;
	}

	FString MakeDocument()
	{
		std::mt19937 Random(1234);
		TArray<TSharedPtr<FJsonValue>> Assets;
		const TSharedRef<FJsonObject> Root = MakeShared<FJsonObject>();
		Root->SetNumberField(TEXT("version"), 3);
		FString Text;
		for (int32 Index = 0;; ++Index)
		{
			Assets.Add(MakeShared<FJsonValueObject>(MakeRecord(Random, Index)));
			if (Index % 256 == 255)
			{
				Root->SetArrayField(TEXT("assets"), Assets);
				FJsonSerializer::Serialize(Root, TJsonWriterFactory<TCHAR, TCondensedJsonPrintPolicy<TCHAR>>::Create(&Text));
				if ((SIZE_T)FTCHARToUTF8(Text).Length() >= TargetBytes) { return Text; }
			}
		}
	}

	/** The best time of Function; Release runs untimed after each round, so freeing a result is not counted. */
	template <typename FunctionType, typename ReleaseType>
	double BestSeconds(FunctionType&& Function, ReleaseType&& Release)
	{
		double Best = 1e30;
		for (int32 Round = 0; Round < Rounds; ++Round)
		{
			const auto Start = std::chrono::steady_clock::now();
			Function();
			const std::chrono::duration<double> Elapsed = std::chrono::steady_clock::now() - Start;
			Best = std::min(Best, Elapsed.count());
			Release();
		}
		return Best;
	}

	volatile SIZE_T GSink = 0;
}

int main()
{
	const FString Text = MakeDocument();
	const FTCHARToUTF8 Utf8(Text);
	const std::string Bytes(Utf8.Get(), (SIZE_T)Utf8.Length());
	const double Megabytes = (double)Bytes.size() / (1024.0 * 1024.0);

	TSharedPtr<FJsonObject> Tree;
	TSharedPtr<FJsonObject> Object;
	const double EngineRead = BestSeconds(
		[&] { FJsonSerializer::Deserialize(TJsonReaderFactory<>::Create(Text), Object); },
		[&] { Tree = MoveTemp(Object); Object.Reset(); });
	if (!Tree.IsValid())
	{
		std::fprintf(stderr, "The document did not read back.\n");
		return 1;
	}
	FString Out;
	const double EngineWrite = BestSeconds(
		[&] { FJsonSerializer::Serialize(Tree.ToSharedRef(), TJsonWriterFactory<TCHAR, TCondensedJsonPrintPolicy<TCHAR>>::Create(&Out)); },
		[&] { GSink = GSink + (SIZE_T)Out.Len(); Out.Empty(); });

	rapidjson::Document Document;
	TUniquePtr<rapidjson::Document> Parsed;
	const double LibraryRead = BestSeconds(
		[&] { Parsed = MakeUnique<rapidjson::Document>(); Parsed->Parse(Bytes.data(), Bytes.size()); },
		[&] { GSink = GSink + (SIZE_T)Parsed->IsObject(); Document.Swap(*Parsed); Parsed.Reset(); });
	TUniquePtr<rapidjson::StringBuffer> Buffer;
	const double LibraryWrite = BestSeconds(
		[&] {
			Buffer = MakeUnique<rapidjson::StringBuffer>();
			rapidjson::Writer<rapidjson::StringBuffer> Writer(*Buffer);
			Document.Accept(Writer);
		},
		[&] { GSink = GSink + Buffer->GetSize(); Buffer.Reset(); });

	std::printf("document: %.2f MB of UTF-8, %d assets, best of %d rounds\n", Megabytes, Tree->GetArrayField(TEXT("assets")).Num(), Rounds);
	std::printf("%-34s %9.1f MB/s\n", "FJsonSerializer read (UTF-16)", Megabytes / EngineRead);
	std::printf("%-34s %9.1f MB/s\n", "RapidJSON DOM read (UTF-8)", Megabytes / LibraryRead);
	std::printf("%-34s %9.1f MB/s\n", "FJsonSerializer write condensed", Megabytes / EngineWrite);
	std::printf("%-34s %9.1f MB/s\n", "RapidJSON DOM write (UTF-8)", Megabytes / LibraryWrite);
	std::printf("ratio read  (library / stand-in): %.1fx\n", EngineRead / LibraryRead);
	std::printf("ratio write (library / stand-in): %.1fx\n", EngineWrite / LibraryWrite);
	return 0;
}
