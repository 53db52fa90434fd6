// The sound side of the engine the recipe content is built on: WAV files imported by the sound
// factory (integer PCM and float, damaged and oversized files refused), and sound cues,
// attenuation and concurrency assets that keep their graphs and settings through a save.
#include "Factories/SoundFactory.h"
#include "Misc/PackageName.h"
#include "RecipesEditorTest.h"
#include "Sound/SoundAttenuation.h"
#include "Sound/SoundConcurrency.h"
#include "Sound/SoundCue.h"
#include "Sound/SoundNodeModulator.h"
#include "Sound/SoundNodeRandom.h"
#include "Sound/SoundNodeWavePlayer.h"
#include "Sound/SoundWave.h"
#include "Templates/Casts.h"
#include "TestWaveFile.h"
#include "Testing/ObjectTesting.h"
#include "UObject/Package.h"
#include "UObject/SavePackage.h"

#include <filesystem>

namespace
{
	using TestWaveFile::FFormat;

	// Tag 1 is integer PCM and 3 is IEEE float, as in the WAVE format. Fields not set here keep
	// the defaults of FFormat.
	FFormat Format(uint16 Tag, int32 Channels, int32 Rate, int32 Bits, bool bExtensible = false)
	{
		FFormat Result;
		Result.FormatTag = Tag;
		Result.NumChannels = Channels;
		Result.SampleRate = Rate;
		Result.BitsPerSample = Bits;
		Result.bExtensible = bExtensible;
		return Result;
	}

	// Overwrites four bytes in place, lowest byte first as RIFF stores its sizes: 0x12345678
	// becomes 78 56 34 12. The array is not grown, so At + 3 must already be a valid index.
	void PutU32At(TArray<uint8>& Bytes, int32 At, uint32 Value)
	{
		for (int32 Index = 0; Index < 4; ++Index) { Bytes[At + Index] = uint8(Value >> (8 * Index)); }
	}

	// Saves the package that holds the asset, with the asset as its main object. No file name is
	// given, so the asset has to sit in a package whose name alone decides where it goes.
	bool SaveAsset(UObject* Asset)
	{
		FSavePackageArgs Args;
		return UPackage::SavePackage(Asset->GetPackage(), Asset, nullptr, Args);
	}
}

// Fixture whose Import sends raw bytes along the path a real import takes: a file on disk, then
// the factory, then an asset in a package of its own.
class FSoundImportTest : public FRecipesEditorTest
{
protected:
	// Name serves as file name, package name and object name at once, so two imports in one test
	// need different names. The result is null when the factory made nothing or made something
	// other than a sound wave; OutError then tells why.
	USoundWave* Import(const TArray<uint8>& Bytes, const TCHAR* Name, FString* OutError = nullptr)
	{
		const FString File = WriteFile(FString::Printf(TEXT("Waves/%s.wav"), Name), Bytes);
		USoundFactory* Factory = NewObject<USoundFactory>(GetTransientPackage());
		UPackage* Package = CreatePackage(*FString::Printf(TEXT("/Tesku/Waves/%s"), Name));
		// Starts as true so that the check after the call proves the factory cleared it. A refused
		// file must count as a failure, not as a cancelled import, so this holds for damaged input
		// too.
		bool bCancelled = true;
		UObject* Made = Factory->FactoryCreateFile(USoundWave::StaticClass(), Package, FName(Name), RF_Public | RF_Standalone, File, nullptr, nullptr, bCancelled);
		EXPECT_FALSE(bCancelled);
		if (OutError) { *OutError = Factory->GetLastError(); }
		return Cast<USoundWave>(Made);
	}
};

TEST_F(FSoundImportTest, TheFactoryIsFoundByItsClassPath)
{
	// FindObject looks only among objects already in memory, so this passes only if the class is
	// registered under exactly this path.
	UClass* Class = FindObject<UClass>(nullptr, TEXT("/Script/AudioEditor.SoundFactory"));
	ASSERT_EQ(Class, USoundFactory::StaticClass());
	EXPECT_EQ(GetDefault<USoundFactory>()->GetSupportedClass(), USoundWave::StaticClass());
	// Neither path is written to disk, so the answer has to come from the name; the upper-case
	// extension must match as well.
	EXPECT_TRUE(GetMutableDefault<USoundFactory>()->FactoryCanImport(TEXT("a/impact_01.WAV")));
	EXPECT_FALSE(GetMutableDefault<USoundFactory>()->FactoryCanImport(TEXT("a/impact.ogg")));
}

TEST_F(FSoundImportTest, PcmAndFloatWavesGiveTheirDurationChannelsAndRate)
{
	// Frames counts samples per channel, so the channel count must not affect the duration: 36000
	// stereo frames at 48000 Hz last 0.75 s. A file with no frames is still valid and gives a wave
	// of duration 0.
	const struct
	{
		const TCHAR* Name;
		FFormat Format;
		int32 Frames;
	} Cases[] = {
		{TEXT("Pcm8"), Format(1, 1, 8000, 8), 4000},
		{TEXT("Pcm16Stereo"), Format(1, 2, 44100, 16), 44100},
		{TEXT("Pcm24"), Format(1, 1, 96000, 24), 24000},
		{TEXT("Pcm32"), Format(1, 1, 48000, 32), 12000},
		{TEXT("Float32"), Format(3, 2, 48000, 32), 36000},
		{TEXT("Float64"), Format(3, 1, 22050, 64), 22050},
		{TEXT("Extensible"), Format(1, 6, 48000, 16, true), 4800},
		{TEXT("ExtensibleFloat"), Format(3, 8, 48000, 32, true), 4800},
		{TEXT("Empty"), Format(1, 1, 48000, 16), 0},
		// An odd data size is padded to an even chunk.
		{TEXT("OddSize"), Format(1, 1, 8000, 8), 801},
	};
	for (const auto& Case : Cases)
	{
		SCOPED_TRACE(TCHAR_TO_UTF8(Case.Name));
		FString Error;
		USoundWave* Wave = Import(TestWaveFile::Make(Case.Format, Case.Frames), Case.Name, &Error);
		// The factory's error is printed here because an ASSERT ends the whole test, leaving the
		// remaining cases unrun.
		ASSERT_NE(Wave, nullptr) << TCHAR_TO_UTF8(*Error);
		EXPECT_EQ(Wave->NumChannels, Case.Format.NumChannels);
		EXPECT_EQ(Wave->SampleRate, Case.Format.SampleRate);
		EXPECT_FLOAT_EQ(Wave->Duration, float(Case.Frames) / float(Case.Format.SampleRate));
		EXPECT_FALSE(Wave->bLooping);
		EXPECT_TRUE(Wave->HasAllFlags(RF_Public | RF_Standalone));
		EXPECT_EQ(Wave->GetPathName(), FString::Printf(TEXT("/Tesku/Waves/%s.%s"), Case.Name, Case.Name));
	}
}

TEST_F(FSoundImportTest, ChunksBeforeTheFormatAndAfterTheDataAreSkipped)
{
	// RIFF, WAVE, then an odd-sized LIST chunk with its pad byte before the format.
	const TArray<uint8> Plain = TestWaveFile::Tone(0.25, 16000);
	// The first 12 bytes are the RIFF tag, its size and the WAVE tag; chunks begin right after
	// them.
	TArray<uint8> Bytes(Plain.GetData(), 12);
	// The stored size is 3 and leaves out the pad byte, so a reader has to step 8 + 3 + 1 = 12
	// bytes to reach the format. Without the padding rule it would land one byte early and misread
	// every later chunk.
	const uint8 List[] = {'L', 'I', 'S', 'T', 3, 0, 0, 0, 'a', 'b', 'c', 0};
	Bytes.Append(List, UE_ARRAY_COUNT(List));
	Bytes.Append(Plain.GetData() + 12, Plain.Num() - 12);
	const uint8 Trailer[] = {'c', 'u', 'e', ' ', 4, 0, 0, 0, 1, 2, 3, 4};
	Bytes.Append(Trailer, UE_ARRAY_COUNT(Trailer));
	// The RIFF size covers everything after the first 8 bytes, so it can be set only once both
	// extra chunks are in. They add 12 bytes each, 24 in all.
	PutU32At(Bytes, 4, uint32(Bytes.Num() - 8));
	USoundWave* Wave = Import(Bytes, TEXT("Listed"));
	ASSERT_NE(Wave, nullptr);
	EXPECT_FLOAT_EQ(Wave->Duration, 0.25f);
	EXPECT_EQ(Wave->SampleRate, 16000);
}

TEST_F(FSoundImportTest, ADamagedOrUnplayableFileGivesNothing)
{
	const TArray<uint8> Good = TestWaveFile::Tone(0.1, 8000);
	// Offsets in a plain file: 4 RIFF size, 20 format tag, 22 channels, 24 rate, 32 frame size,
	// 34 bits, 36 "data", 40 data size.
	auto Edited = [&Good](TFunction<void(TArray<uint8>&)> Edit) {
		// Each edit works on a fresh copy, so no case inherits the damage of another.
		TArray<uint8> Bytes = Good;
		Edit(Bytes);
		return Bytes;
	};
	// Each case aims at one check. NineChannels also sets the frame size to 9 * 2 = 18, so that
	// only the channel count is wrong. HugeDataSize would wrap in 32-bit arithmetic: data starts
	// at 44, and 44 + 0xFFFFFFF0 comes out as 28, which looks like it fits. HugeFmtSize does the
	// same to a signed sum. Truncated keeps header sizes that promise 10 bytes more than the file
	// has.
	const struct
	{
		const TCHAR* Name;
		TArray<uint8> Bytes;
	} Cases[] = {
		{TEXT("Empty"), {}},
		{TEXT("HeaderOnly"), TArray<uint8>(Good.GetData(), 12)},
		{TEXT("NotRiff"), Edited([](TArray<uint8>& B) { B[0] = 'X'; })},
		{TEXT("NotWave"), Edited([](TArray<uint8>& B) { B[8] = 'A'; B[9] = 'V'; B[10] = 'I'; B[11] = ' '; })},
		{TEXT("Truncated"), TArray<uint8>(Good.GetData(), Good.Num() - 10)},
		{TEXT("HugeDataSize"), Edited([](TArray<uint8>& B) { PutU32At(B, 40, 0xFFFFFFF0u); })},
		{TEXT("HugeFmtSize"), Edited([](TArray<uint8>& B) { PutU32At(B, 16, 0x7FFFFFFFu); })},
		{TEXT("NoFormat"), Edited([](TArray<uint8>& B) { B[12] = 'j'; B[13] = 'u'; B[14] = 'n'; B[15] = 'k'; })},
		{TEXT("NoData"), Edited([](TArray<uint8>& B) { B[36] = 'j'; B[37] = 'u'; B[38] = 'n'; B[39] = 'k'; })},
		{TEXT("Adpcm"), Edited([](TArray<uint8>& B) { B[20] = 2; })},
		{TEXT("NoChannels"), Edited([](TArray<uint8>& B) { B[22] = 0; })},
		{TEXT("NineChannels"), Edited([](TArray<uint8>& B) { B[22] = 9; B[32] = 18; })},
		{TEXT("NoRate"), Edited([](TArray<uint8>& B) { PutU32At(B, 24, 0); })},
		{TEXT("TwelveBits"), Edited([](TArray<uint8>& B) { B[34] = 12; })},
		{TEXT("WrongFrameSize"), Edited([](TArray<uint8>& B) { B[32] = 4; })},
		{TEXT("Ogg"), {'O', 'g', 'g', 'S', 0, 2, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}},
	};
	for (const auto& Case : Cases)
	{
		SCOPED_TRACE(TCHAR_TO_UTF8(Case.Name));
		FString Error;
		EXPECT_EQ(Import(Case.Bytes, Case.Name, &Error), nullptr);
		EXPECT_FALSE(Error.IsEmpty());
		// A refused file must not leave a half-made wave behind. The path names the object inside
		// the package, since Import creates the package itself before the factory runs.
		EXPECT_EQ(StaticFindObject(nullptr, nullptr, *FString::Printf(TEXT("/Tesku/Waves/%s.%s"), Case.Name, Case.Name)), nullptr);
	}
}

TEST_F(FSoundImportTest, AFileOverTheCapIsRefusedUnread)
{
	// The file starts out as a valid wave, so once it is enlarged its size is the reason left to
	// refuse it. One byte over the cap is the smallest size that must fail.
	const FString File = WriteFile(TEXT("Waves/Big.wav"), TestWaveFile::Tone(0.1, 8000));
	// Sparse: the size is what counts, and nothing past the header is ever read.
	std::filesystem::resize_file(TCHAR_TO_UTF8(*File), std::uintmax_t(USoundFactory::MaxImportFileBytes) + 1);
	// The factory is driven by hand because Import would write the file anew and undo the resize.
	USoundFactory* Factory = NewObject<USoundFactory>(GetTransientPackage());
	bool bCancelled = false;
	EXPECT_EQ(Factory->FactoryCreateFile(USoundWave::StaticClass(), CreatePackage(TEXT("/Tesku/Waves/Big")), TEXT("Big"), RF_Public, File, nullptr,
		nullptr, bCancelled), nullptr);
	EXPECT_TRUE(Factory->GetLastError().Contains(TEXT("not imported")));
}

TEST_F(FSoundImportTest, ACueGraphAndItsSettingsSurviveASave)
{
	UPackage* WavePackage = CreatePackage(TEXT("/Tesku/Audio/SW_Hit"));
	USoundWave* Wave = NewObject<USoundWave>(WavePackage, TEXT("SW_Hit"), RF_Public | RF_Standalone);
	Wave->Duration = 0.5f;
	Wave->NumChannels = 2;
	Wave->SampleRate = 44100;
	// Longer than SW_Hit on purpose, so the cue's duration shows which of the two waves it was
	// taken from.
	USoundWave* Long = NewObject<USoundWave>(CreatePackage(TEXT("/Tesku/Audio/SW_Long")), TEXT("SW_Long"), RF_Public | RF_Standalone);
	Long->Duration = 2.0f;

	// FalloffDistance is left alone here; the value checked after loading is the default.
	USoundAttenuation* Attenuation = NewObject<USoundAttenuation>(CreatePackage(TEXT("/Tesku/Audio/SA_Test")), TEXT("SA_Test"), RF_Public | RF_Standalone);
	Attenuation->Attenuation.DistanceAlgorithm = EAttenuationDistanceModel::NaturalSound;
	Attenuation->Attenuation.AttenuationShapeExtents = FVector(200.0, 0.0, 0.0);
	Attenuation->Attenuation.bAttenuateWithLPF = true;
	Attenuation->Attenuation.LPFFrequencyAtMax = 5000.0f;
	// Nothing in the cue refers to this asset, so it is saved and later loaded by its own path.
	USoundConcurrency* Concurrency = NewObject<USoundConcurrency>(CreatePackage(TEXT("/Tesku/Audio/SCON_Test")), TEXT("SCON_Test"), RF_Public | RF_Standalone);
	Concurrency->Concurrency.MaxCount = 3;
	Concurrency->Concurrency.bLimitToOwner = true;
	Concurrency->Concurrency.ResolutionRule = EMaxConcurrentResolutionRule::StopQuietest;

	USoundCue* Cue = NewObject<USoundCue>(CreatePackage(TEXT("/Tesku/Audio/SC_Test")), TEXT("SC_Test"), RF_Public | RF_Standalone);
	USoundNodeRandom* Random = Cue->ConstructSoundNode<USoundNodeRandom>();
	EXPECT_TRUE(Random->ChildNodes.IsEmpty());
	Random->bRandomizeWithoutReplacement = true;
	for (USoundWave* Each : {Wave, Long})
	{
		USoundNodeWavePlayer* Player = Cue->ConstructSoundNode<USoundNodeWavePlayer>();
		Player->SetSoundWave(Each);
		// InsertChildNode opens the slot that the next line fills. The weights are never set by
		// hand, yet one per child is expected after loading, so children have to be added through
		// this call rather than by growing ChildNodes directly.
		Random->InsertChildNode(Random->ChildNodes.Num());
		Random->ChildNodes.Last() = Player;
	}
	USoundNodeModulator* Modulator = Cue->ConstructSoundNode<USoundNodeModulator>();
	Modulator->PitchMin = 0.9f;
	Modulator->VolumeMax = 0.95f;
	Modulator->InsertChildNode(0);
	// A modulator takes a single child, so this second insert must change nothing.
	Modulator->InsertChildNode(1);
	ASSERT_EQ(Modulator->ChildNodes.Num(), 1);
	Modulator->ChildNodes[0] = Random;
	// The finished tree runs from the modulator to the random node to the two players. It has to
	// be complete before the graph is linked and the change is announced below.
	Cue->FirstNode = Modulator;
	Cue->AttenuationSettings = Attenuation;
	Cue->LinkGraphNodesFromSoundNodes();
	Cue->PostEditChange();
	// The longer of 0.5 and 2.0. The modulator's lowest pitch of 0.9 does not stretch it to 2.22.
	EXPECT_FLOAT_EQ(Cue->GetDuration(), 2.0f);
	EXPECT_FALSE(Cue->IsLooping());

	for (UObject* Asset : TArray<UObject*>{Wave, Long, Attenuation, Concurrency, Cue}) { ASSERT_TRUE(SaveAsset(Asset)); }
	// Unloading makes the loads below read the saved files instead of finding the objects still in
	// memory. From here on the old pointers may only be compared, not followed.
	UE::Testing::UnloadPackages();

	USoundCue* Loaded = LoadObject<USoundCue>(nullptr, TEXT("/Tesku/Audio/SC_Test.SC_Test"));
	ASSERT_NE(Loaded, nullptr);
	ASSERT_NE(Loaded, Cue);
	// Two players, the random node and the modulator.
	EXPECT_EQ(Loaded->AllNodes.Num(), 4);
	USoundNodeModulator* LoadedModulator = Cast<USoundNodeModulator>(Loaded->FirstNode);
	ASSERT_NE(LoadedModulator, nullptr);
	EXPECT_FLOAT_EQ(LoadedModulator->PitchMin, 0.9f);
	// Never set above, so this checks that an untouched default comes back next to the edited
	// values.
	EXPECT_FLOAT_EQ(LoadedModulator->PitchMax, 1.05f);
	EXPECT_FLOAT_EQ(LoadedModulator->VolumeMax, 0.95f);
	ASSERT_EQ(LoadedModulator->ChildNodes.Num(), 1);
	USoundNodeRandom* LoadedRandom = Cast<USoundNodeRandom>(LoadedModulator->ChildNodes[0]);
	ASSERT_NE(LoadedRandom, nullptr);
	EXPECT_TRUE(LoadedRandom->bRandomizeWithoutReplacement);
	EXPECT_EQ(LoadedRandom->Weights, (TArray<float>{1.0f, 1.0f}));
	ASSERT_EQ(LoadedRandom->ChildNodes.Num(), 2);
	// The first child must still be SW_Hit: the order of the children is kept, and the weights
	// depend on it by index.
	const USoundNodeWavePlayer* First = Cast<USoundNodeWavePlayer>(LoadedRandom->ChildNodes[0]);
	ASSERT_NE(First, nullptr);
	ASSERT_NE(First->GetSoundWave(), nullptr);
	EXPECT_EQ(First->GetSoundWave()->GetPathName(), TEXT("/Tesku/Audio/SW_Hit.SW_Hit"));
	EXPECT_EQ(First->GetSoundWave()->NumChannels, 2);
	EXPECT_EQ(First->GetSoundWave()->SampleRate, 44100);
	EXPECT_FLOAT_EQ(Loaded->GetDuration(), 2.0f);

	// Reached through the cue, which shows that the reference into another package was saved, not
	// just the asset.
	const USoundAttenuation* LoadedAttenuation = Cast<USoundAttenuation>(Loaded->AttenuationSettings);
	ASSERT_NE(LoadedAttenuation, nullptr);
	EXPECT_EQ(LoadedAttenuation->Attenuation.DistanceAlgorithm, EAttenuationDistanceModel::NaturalSound);
	EXPECT_EQ(LoadedAttenuation->Attenuation.AttenuationShapeExtents, FVector(200.0, 0.0, 0.0));
	EXPECT_TRUE(LoadedAttenuation->Attenuation.bAttenuateWithLPF);
	EXPECT_FLOAT_EQ(LoadedAttenuation->Attenuation.LPFFrequencyAtMax, 5000.0f);
	EXPECT_FLOAT_EQ(LoadedAttenuation->Attenuation.FalloffDistance, 3600.0f);

	const USoundConcurrency* LoadedConcurrency = LoadObject<USoundConcurrency>(nullptr, TEXT("/Tesku/Audio/SCON_Test.SCON_Test"));
	ASSERT_NE(LoadedConcurrency, nullptr);
	EXPECT_EQ(LoadedConcurrency->Concurrency.MaxCount, 3);
	EXPECT_TRUE(LoadedConcurrency->Concurrency.bLimitToOwner);
	EXPECT_EQ(LoadedConcurrency->Concurrency.ResolutionRule, EMaxConcurrentResolutionRule::StopQuietest);
}

TEST_F(FSoundImportTest, ACueLoopsWhenOneOfItsPlayersLoops)
{
	const struct
	{
		const TCHAR* Name;
		bool bPlayerLoops;
		bool bWaveLoops;
		bool bLoops;
	} Cases[] = {
		{TEXT("Once"), false, false, false},
		{TEXT("PlayerLoops"), true, false, true},
		// The wave's own flag is for playing it alone: a wave shared with a looping cue stays one-shot here.
		{TEXT("WaveLoops"), false, true, false},
	};
	for (const auto& Case : Cases)
	{
		SCOPED_TRACE(TCHAR_TO_UTF8(Case.Name));
		USoundWave* Wave = NewObject<USoundWave>(GetTransientPackage());
		Wave->Duration = 1.5f;
		Wave->bLooping = Case.bWaveLoops;
		USoundCue* Cue = NewObject<USoundCue>(GetTransientPackage());
		USoundNodeWavePlayer* Player = Cue->ConstructSoundNode<USoundNodeWavePlayer>();
		Player->SetSoundWave(Wave);
		Player->bLooping = Case.bPlayerLoops;
		Cue->FirstNode = Player;
		// Run once the graph and the loop flags are in place, because the two checks below read
		// what it works out.
		Cue->CacheAggregateValues();
		EXPECT_EQ(Cue->IsLooping(), Case.bLoops);
		// A looping cue has no real length, so it reports the sentinel constant in place of the
		// wave's 1.5 s.
		EXPECT_FLOAT_EQ(Cue->GetDuration(), Case.bLoops ? INDEFINITELY_LOOPING_DURATION : 1.5f);
	}

	// A graph that leads back into itself, as a damaged package could hold, still ends.
	USoundCue* Cue = NewObject<USoundCue>(GetTransientPackage());
	USoundNodeModulator* Modulator = Cue->ConstructSoundNode<USoundNodeModulator>();
	Modulator->InsertChildNode(0);
	// The modulator becomes its own child, the shortest possible cycle.
	Modulator->ChildNodes[0] = Modulator;
	Cue->FirstNode = Modulator;
	Cue->CacheAggregateValues();
	// Getting this far is half of the check, as an unguarded walk would never return. No player is
	// reached, so there is no length to report and the result is 0.
	EXPECT_FLOAT_EQ(Cue->GetDuration(), 0.0f);
}
