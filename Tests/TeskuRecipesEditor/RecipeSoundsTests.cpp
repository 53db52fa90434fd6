// The recipe content's sounds: waves imported once per build and shared, cues of a modulator over
// a random pick among players in list order, the shared attenuation and the concurrency objects.
#include "Content/Sounds/TeskuRecipeSounds.h"
#include "Content/TeskuRecipeBuild.h"
#include "Dom/JsonObject.h"
#include "Modules/ModuleManager.h"
#include "RecipesEditorTest.h"
#include "Serialization/JsonReader.h"
#include "Serialization/JsonSerializer.h"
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

using namespace TeskuRecipeContent;

namespace
{
	// Malformed text records a failure but yields an empty object instead of null, so callers can
	// dereference the result straight away and the test runs on. The text itself is the failure
	// message, which shows which literal was wrong.
	TSharedPtr<FJsonObject> Parse(const TCHAR* Text)
	{
		TSharedPtr<FJsonObject> Object;
		const bool bParsed = FJsonSerializer::Deserialize(TJsonReaderFactory<>::Create(Text), Object);
		EXPECT_TRUE(bParsed) << TCHAR_TO_UTF8(Text);
		return Object ? Object : MakeShared<FJsonObject>();
	}

	/** What a cue's graph holds, read from its first node inwards. */
	struct FCueGraph
	{
		// These pointers are borrowed from the cue and nothing here keeps them alive. Modulator
		// and Random stay null from the point where ReadGraph gave up, so a test asserts on
		// Modulator before it reads pitch or volume.
		const USoundNodeModulator* Modulator = nullptr;
		const USoundNodeRandom* Random = nullptr;
		// Filled in step with WaveNames, so the same index in both arrays means the same player.
		TArray<const USoundNodeWavePlayer*> Players;
		/** The players' wave names, in input order. */
		TArray<FString> WaveNames;
	};

	// Expects the chain modulator, one random node, then wave players, and returns what it has
	// read so far as soon as a link is wrong. It uses EXPECT and not ASSERT because a fatal
	// googletest assertion can only be used in a function returning void.
	FCueGraph ReadGraph(const USoundCue& Cue)
	{
		FCueGraph Graph;
		Graph.Modulator = Cast<USoundNodeModulator>(Cue.FirstNode);
		EXPECT_NE(Graph.Modulator, nullptr);
		if (!Graph.Modulator) { return Graph; }
		EXPECT_EQ(Graph.Modulator->ChildNodes.Num(), 1);
		// The child count above is only an EXPECT, so an empty node still gets here and must not
		// be indexed.
		Graph.Random = Graph.Modulator->ChildNodes.IsEmpty() ? nullptr : Cast<USoundNodeRandom>(Graph.Modulator->ChildNodes[0]);
		EXPECT_NE(Graph.Random, nullptr);
		if (!Graph.Random) { return Graph; }
		EXPECT_TRUE(Graph.Random->bRandomizeWithoutReplacement);
		for (const USoundNode* Child : Graph.Random->ChildNodes)
		{
			const USoundNodeWavePlayer* Player = Cast<USoundNodeWavePlayer>(Child);
			EXPECT_NE(Player, nullptr);
			// A child of another type is reported and left out, so the arrays hold wave players
			// only and later loops need no null check on the player itself.
			if (!Player) { continue; }
			Graph.Players.Add(Player);
			// A player without a wave is listed as "None", so the name comparison fails with a
			// readable list instead of a null access here.
			Graph.WaveNames.Add(Player->GetSoundWave() ? Player->GetSoundWave()->GetName() : FString(TEXT("None")));
		}
		return Graph;
	}

	// Compares short object names, not paths, and FString equality ignores case. A result of 1
	// therefore also rules out a second asset of that name in another folder of the build.
	int32 CountAssetsNamed(const FTeskuRecipeBuild& Build, const TCHAR* Name)
	{
		int32 Count = 0;
		for (const UObject* Asset : Build.Assets) { Count += Asset->GetName() == Name; }
		return Count;
	}
}

// Lays out a small source tree for each test. The tone lengths differ so that a duration check can
// tell which file a wave came from, and the bad files each lead to a different warning.
class FRecipeSoundsTest : public FRecipesEditorTest
{
protected:
	void SetUp() override
	{
		FRecipesEditorTest::SetUp();
		WriteFile(TEXT("Source/sounds/a.wav"), TestWaveFile::Tone(0.2, 8000));
		WriteFile(TEXT("Source/sounds/b.wav"), TestWaveFile::Tone(0.4, 8000));
		WriteFile(TEXT("Source/sounds/impact_01.WAV"), TestWaveFile::Tone(0.1, 8000));
		// Has the base name of sounds/a.wav and so the same asset name, SW_Tesku_a, but lasts 0.3
		// s instead of 0.2 s.
		WriteFile(TEXT("Source/other/a.wav"), TestWaveFile::Tone(0.3, 8000));
		WriteFile(TEXT("Source/sounds/shatter.wav"), TestWaveFile::Tone(0.5, 8000));
		WriteText(TEXT("Source/sounds/impact.ogg"), TEXT("OggS not a wave"));
		// The extension is accepted here, so this file reaches the importer and fails there,
		// whereas the .ogg above is refused as not being a WAV file.
		WriteText(TEXT("Source/sounds/broken.wav"), TEXT("RIFF but no more"));
		// Lies beside Source, not in it. The file does exist, so a cue that refuses it does so for
		// its location and not because it is missing.
		WriteFile(TEXT("Outside/x.wav"), TestWaveFile::Tone(0.1, 8000));
	}

	// Each call starts with no assets and no warnings over the same source folder, so a test can
	// compare whole lists instead of looking for single entries.
	FTeskuRecipeBuild NewBuild() const
	{
		FTeskuRecipeBuild Build;
		Build.SourceDir = Project.Path() / TEXT("Source");
		return Build;
	}

	// Must join the path just as NewBuild does, because the result is compared with the full paths
	// inside warnings.
	FString Full(const TCHAR* Relative) const { return Project.Path() / TEXT("Source") / Relative; }
};

// Runs each row through MakeRowCue with its own build. An absent, empty or non-list member gives
// no cue and no warning, while a list with entries gives a cue even if each of them fails.
TEST_F(FRecipeSoundsTest, ARowCueHoldsOnePlayerPerImportedWaveInListOrder)
{
	const struct
	{
		const TCHAR* Name;
		const TCHAR* Row;
		bool bCue;
		// Expected players in input order, repeats included: SameFileTwice lists SW_Tesku_a twice
		// although the two spellings of the path lead to one asset.
		TArray<FString> Waves;
		/** Warnings with %s for the source folder. */
		TArray<FString> Warnings;
	} Cases[] = {
		{TEXT("NoList"), TEXT("{}"), false, {}, {}},
		{TEXT("EmptyList"), TEXT("{\"impacts\":[]}"), false, {}, {}},
		{TEXT("NotAList"), TEXT("{\"impacts\":\"sounds/a.wav\"}"), false, {}, {}},
		{TEXT("TwoWaves"), TEXT("{\"impacts\":[\"sounds/b.wav\",\"sounds/a.wav\"]}"), true, {TEXT("SW_Tesku_b"), TEXT("SW_Tesku_a")}, {}},
		{TEXT("SameFileTwice"), TEXT("{\"impacts\":[\"sounds/a.wav\",\"sounds/../sounds/a.wav\"]}"), true, {TEXT("SW_Tesku_a"), TEXT("SW_Tesku_a")}, {}},
		{TEXT("UpperCaseExtension"), TEXT("{\"impacts\":[\"sounds/impact_01.WAV\"]}"), true, {TEXT("SW_Tesku_impact_01")}, {}},
		{TEXT("OneMissing"), TEXT("{\"impacts\":[\"sounds/missing.wav\"]}"), true, {}, {TEXT("Missing source file %s/sounds/missing.wav")}},
		{TEXT("NotAWav"), TEXT("{\"impacts\":[\"sounds/impact.ogg\",\"sounds/a.wav\"]}"), true, {TEXT("SW_Tesku_a")}, {TEXT("Not a WAV file: sounds/impact.ogg")}},
		{TEXT("Damaged"), TEXT("{\"impacts\":[\"sounds/broken.wav\"]}"), true, {}, {TEXT("Could not import %s/sounds/broken.wav")}},
		{TEXT("Outside"), TEXT("{\"impacts\":[\"../Outside/x.wav\"]}"), true, {}, {TEXT("Source file ../Outside/x.wav is outside the source folder.")}},
		{TEXT("NotText"), TEXT("{\"impacts\":[null]}"), true, {}, {TEXT("Not a WAV file: ")}},
		{TEXT("NoBaseName"), TEXT("{\"impacts\":[\"sounds/ .wav\"]}"), true, {}, {TEXT("Manifest name ' ' gives no asset name; skipped.")}},
	};
	for (const auto& Case : Cases)
	{
		SCOPED_TRACE(TCHAR_TO_UTF8(Case.Name));
		FTeskuRecipeBuild Build = NewBuild();
		// Made before the cue, which has to refer to it. It is also the build's first asset, which
		// is why a case without a cue expects exactly one asset below.
		Build.ImpactAttenuation = MakeImpactAttenuation(Build);
		USoundCue* Cue = MakeRowCue(Build, *Parse(Case.Row), TEXT("impacts"), TEXT("SC_Tesku_Impact_Metal"));
		TArray<FString> Warnings;
		// The project folder is known only at run time, so the table holds a placeholder. Warnings
		// that quote the manifest's own text, such as the one for ../Outside/x.wav, have none and
		// pass through unchanged.
		for (const FString& Warning : Case.Warnings) { Warnings.Add(Warning.Replace(TEXT("%s"), *Build.SourceDir)); }
		EXPECT_EQ(Build.Warnings, Warnings);
		ASSERT_EQ(Cue != nullptr, Case.bCue);
		if (!Cue)
		{
			// Just the attenuation: a row without a cue must not leave waves or an empty cue
			// behind.
			EXPECT_EQ(Build.Assets.Num(), 1);
			continue;
		}
		EXPECT_EQ(Cue->GetPathName(), TEXT("/Tesku/Recipes/Audio/SC_Tesku_Impact_Metal.SC_Tesku_Impact_Metal"));
		// Public lets other packages refer to the cue, Standalone keeps it in the editor while
		// nothing refers to it, and Transactional lets undo record its changes.
		EXPECT_TRUE(Cue->HasAllFlags(RF_Public | RF_Standalone | RF_Transactional));
		EXPECT_EQ(Cue->AttenuationSettings, Build.ImpactAttenuation);
		// The cue is registered after the waves it plays.
		EXPECT_EQ(Build.Assets.Last(), Cue);
		EXPECT_TRUE(Cue->GetPackage()->IsDirty());
		const FCueGraph Graph = ReadGraph(*Cue);
		EXPECT_EQ(Graph.WaveNames, Case.Waves);
		ASSERT_NE(Graph.Modulator, nullptr);
		// A plain row cue leaves pitch and volume as they are. The outer brackets keep the commas
		// inside the braces from splitting the macro's arguments.
		EXPECT_EQ((TArray<float>{Graph.Modulator->PitchMin, Graph.Modulator->PitchMax, Graph.Modulator->VolumeMin, Graph.Modulator->VolumeMax}),
			(TArray<float>{1.0f, 1.0f, 1.0f, 1.0f}));
		for (const USoundNodeWavePlayer* Player : Graph.Players)
		{
			EXPECT_FALSE(Player->bLooping);
			EXPECT_FALSE(Player->GetSoundWave()->bLooping);
			EXPECT_EQ(Player->GetSoundWave()->GetPathName(),
				FString::Printf(TEXT("/Tesku/Recipes/Audio/Waves/%s.%s"), *Player->GetSoundWave()->GetName(), *Player->GetSoundWave()->GetName()));
		}
		EXPECT_FALSE(Cue->IsLooping());
		// Every wave the cue plays was registered once, before the cue.
		for (const FString& Wave : Case.Waves) { EXPECT_EQ(CountAssetsNamed(Build, *Wave), 1) << TCHAR_TO_UTF8(*Wave); }
	}
}

// Both cue kinds go through one build, so sounds/a.wav is used by two cues, and the empty warning
// list at the end covers the repeated use as well as the two calls that return null.
TEST_F(FRecipeSoundsTest, FootstepAndSplashCuesVaryPitchAndVolume)
{
	FTeskuRecipeBuild Build = NewBuild();
	const TSharedPtr<FJsonObject> Row = Parse(TEXT("{\"footsteps\":[\"sounds/a.wav\"]}"));
	USoundCue* Step = MakeFootstepCue(Build, *Row, TEXT("SC_Tesku_Step_Wood"));
	ASSERT_NE(Step, nullptr);
	FCueGraph Graph = ReadGraph(*Step);
	ASSERT_NE(Graph.Modulator, nullptr);
	EXPECT_FLOAT_EQ(Graph.Modulator->PitchMin, 0.9f);
	EXPECT_FLOAT_EQ(Graph.Modulator->PitchMax, 1.1f);
	EXPECT_FLOAT_EQ(Graph.Modulator->VolumeMin, 0.75f);
	EXPECT_FLOAT_EQ(Graph.Modulator->VolumeMax, 0.95f);
	EXPECT_EQ(MakeFootstepCue(Build, *Parse(TEXT("{\"footsteps\":[]}")), TEXT("SC_Tesku_Step_Stone")), nullptr);

	// Takes the manifest itself and no asset name: the list is read from "splash" and the cue's
	// name is fixed, unlike the row cues, whose caller passes the name.
	USoundCue* Splash = MakeSplashCue(Build, *Parse(TEXT("{\"splash\":[\"sounds/b.wav\",\"sounds/a.wav\"]}")));
	ASSERT_NE(Splash, nullptr);
	EXPECT_EQ(Splash->GetPathName(), TEXT("/Tesku/Recipes/Audio/SC_Tesku_Splash.SC_Tesku_Splash"));
	Graph = ReadGraph(*Splash);
	ASSERT_NE(Graph.Modulator, nullptr);
	EXPECT_EQ(Graph.WaveNames, (TArray<FString>{TEXT("SW_Tesku_b"), TEXT("SW_Tesku_a")}));
	EXPECT_FLOAT_EQ(Graph.Modulator->PitchMin, 0.9f);
	EXPECT_FLOAT_EQ(Graph.Modulator->PitchMax, 1.1f);
	EXPECT_FLOAT_EQ(Graph.Modulator->VolumeMin, 0.85f);
	EXPECT_FLOAT_EQ(Graph.Modulator->VolumeMax, 1.0f);
	EXPECT_EQ(MakeSplashCue(Build, *Parse(TEXT("{}"))), nullptr);
	EXPECT_TRUE(Build.Warnings.IsEmpty());
}

TEST_F(FRecipeSoundsTest, CueSetsLoopSlidesAndRollsAndKeepTheirKeys)
{
	FTeskuRecipeBuild Build = NewBuild();
	// A member here may be a single path as well as a list, as metal_steel and glass show; the
	// same plain string under a row's "impacts" gives no cue.
	const TSharedPtr<FJsonObject> Manifest = Parse(TEXT("{"
		"\"slides\":{\"stone\":[\"sounds/a.wav\",\"sounds/b.wav\"],\"metal_steel\":\"sounds/b.wav\"},"
		"\"rolls\":{\"wood\":[\"sounds/missing.wav\"],\"empty\":[]},"
		"\"breaks\":{\"glass\":\"sounds/shatter.wav\"},"
		"\"debris\":{\"../../Game/Evil\":\"sounds/a.wav\",\" \":\"sounds/a.wav\"},"
		"\"concurrency_total\":0,\"contact_voices\":-4}"));
	MakeSharedSounds(Build, *Manifest);

	ASSERT_EQ(Build.SlideCues.Num(), 2);
	// The manifest spells this key "stone", so finding it in capitals shows that the lookup
	// ignores case. The asset name only has its first letter raised: stone becomes Stone and
	// metal_steel becomes Metal_steel.
	USoundCue* Stone = Build.SlideCues.FindRef(TEXT("STONE"));
	ASSERT_NE(Stone, nullptr);
	EXPECT_EQ(Stone->GetName(), TEXT("SC_Tesku_Slide_Stone"));
	EXPECT_TRUE(Stone->IsLooping());
	FCueGraph Graph = ReadGraph(*Stone);
	EXPECT_EQ(Graph.WaveNames, (TArray<FString>{TEXT("SW_Tesku_a"), TEXT("SW_Tesku_b")}));
	for (const USoundNodeWavePlayer* Player : Graph.Players)
	{
		EXPECT_TRUE(Player->bLooping);
		// Slides loop in both places, on the player and on the wave; the break cue further down
		// must have neither flag set.
		EXPECT_TRUE(Player->GetSoundWave()->bLooping);
	}
	USoundCue* Steel = Build.SlideCues.FindRef(TEXT("metal_steel"));
	ASSERT_NE(Steel, nullptr);
	EXPECT_EQ(Steel->GetName(), TEXT("SC_Tesku_Slide_Metal_steel"));
	// The same wave file in two members is one asset.
	EXPECT_EQ(ReadGraph(*Steel).Players[0]->GetSoundWave(), Graph.Players[1]->GetSoundWave());

	// A member whose files all fail still gets a cue without players; an empty list gets none.
	ASSERT_TRUE(Build.RollCues.Contains(TEXT("wood")));
	USoundCue* Wood = Build.RollCues.FindRef(TEXT("wood"));
	ASSERT_NE(Wood, nullptr);
	EXPECT_EQ(Wood->GetName(), TEXT("SC_Tesku_Roll_Wood"));
	EXPECT_TRUE(ReadGraph(*Wood).Players.IsEmpty());
	// FindRef returns null for an absent key as well as for a stored null, so Contains has to come
	// first to show that the key was kept with no cue.
	ASSERT_TRUE(Build.RollCues.Contains(TEXT("empty")));
	EXPECT_EQ(Build.RollCues.FindRef(TEXT("empty")), nullptr);

	USoundCue* Glass = Build.BreakCues.FindRef(TEXT("glass"));
	ASSERT_NE(Glass, nullptr);
	EXPECT_EQ(Glass->GetName(), TEXT("SC_Tesku_Break_Glass"));
	Graph = ReadGraph(*Glass);
	ASSERT_EQ(Graph.Players.Num(), 1);
	EXPECT_FALSE(Graph.Players[0]->bLooping);
	EXPECT_FALSE(Graph.Players[0]->GetSoundWave()->bLooping);
	EXPECT_FALSE(Glass->IsLooping());
	// The length of shatter.wav, the only fixture file lasting 0.5 s.
	EXPECT_FLOAT_EQ(Glass->GetDuration(), 0.5f);

	// A hostile key stays in the Audio folder; a key with nothing left of it is skipped.
	ASSERT_EQ(Build.DebrisCues.Num(), 1);
	// The map keeps the key as written and only the asset name is changed. The six characters of
	// "../../" each become an underscore, which makes seven with the one after Debris, and the
	// slash before Evil becomes another.
	USoundCue* Evil = Build.DebrisCues.FindRef(TEXT("../../Game/Evil"));
	ASSERT_NE(Evil, nullptr);
	EXPECT_EQ(Evil->GetPathName(), TEXT("/Tesku/Recipes/Audio/SC_Tesku_Debris_______Game_Evil.SC_Tesku_Debris_______Game_Evil"));
	for (const UObject* Asset : Build.Assets) { EXPECT_TRUE(Asset->GetPathName().StartsWith(TEXT("/Tesku/Recipes/"))) << TCHAR_TO_UTF8(*Asset->GetPathName()); }

	// The list is exact, so the empty roll list adds no warning. The order follows the building
	// order, rolls before debris.
	EXPECT_EQ(Build.Warnings, (TArray<FString>{
		TEXT("Missing source file ") + Full(TEXT("sounds/missing.wav")),
		TEXT("Manifest name ' ' gives no asset name; skipped."),
	}));
	EXPECT_EQ(CountAssetsNamed(Build, TEXT("SW_Tesku_a")), 1);
	EXPECT_EQ(CountAssetsNamed(Build, TEXT("SW_Tesku_b")), 1);
}

TEST_F(FRecipeSoundsTest, TheAttenuationAndConcurrencyCarryTheirSettings)
{
	FTeskuRecipeBuild Build = NewBuild();
	MakeSharedSounds(Build, *Parse(TEXT("{\"concurrency_total\":0,\"contact_voices\":-4}")));
	USoundAttenuation* Attenuation = Build.ImpactAttenuation;
	ASSERT_NE(Attenuation, nullptr);
	EXPECT_EQ(Attenuation->GetPathName(), TEXT("/Tesku/Recipes/Audio/SA_Tesku_Impacts.SA_Tesku_Impacts"));
	const FSoundAttenuationSettings& Settings = Attenuation->Attenuation;
	EXPECT_EQ(Settings.DistanceAlgorithm, EAttenuationDistanceModel::NaturalSound);
	EXPECT_EQ(Settings.AttenuationShape, EAttenuationShape::Sphere);
	// A sphere uses only the first extent as its radius. Falloff starts at 200 units and runs for
	// 4500, so it ends 4700 units from the source.
	EXPECT_EQ(Settings.AttenuationShapeExtents, FVector(200.0, 0.0, 0.0));
	EXPECT_FLOAT_EQ(Settings.FalloffDistance, 4500.0f);
	EXPECT_TRUE(Settings.bAttenuate);
	EXPECT_TRUE(Settings.bSpatialize);
	EXPECT_TRUE(Settings.bAttenuateWithLPF);
	// The low-pass filter works on its own range: from 20000 Hz at 1500 units down to 5000 Hz at
	// 6000, which is past the 4700 where the volume falloff ends.
	EXPECT_FLOAT_EQ(Settings.LPFRadiusMin, 1500.0f);
	EXPECT_FLOAT_EQ(Settings.LPFRadiusMax, 6000.0f);
	EXPECT_FLOAT_EQ(Settings.LPFFrequencyAtMin, 20000.0f);
	EXPECT_FLOAT_EQ(Settings.LPFFrequencyAtMax, 5000.0f);
	// Compared with a default-constructed object, so the check holds whatever default the engine
	// has.
	EXPECT_FLOAT_EQ(Settings.dBAttenuationAtMax, FSoundAttenuationSettings().dBAttenuationAtMax);

	// Rows stand in the order the assets are registered: three from MakeSharedSounds, then one for
	// each MakeRowConcurrency call below. Moving a call or a row means moving the other too.
	const struct
	{
		const TCHAR* Name;
		int32 MaxCount;
		EMaxConcurrentResolutionRule::Type Rule;
	} Expected[] = {
		// 0 and a negative count are raised to one voice; an absent one takes its default.
		{TEXT("SCON_Tesku_Impacts"), 1, EMaxConcurrentResolutionRule::StopQuietest},
		{TEXT("SCON_Tesku_Contacts"), 1, EMaxConcurrentResolutionRule::StopQuietest},
		{TEXT("SCON_Tesku_Debris"), 3, EMaxConcurrentResolutionRule::StopOldest},
		{TEXT("SCON_Tesku_Impacts_Metal"), 6, EMaxConcurrentResolutionRule::StopQuietest},
		{TEXT("SCON_Tesku_Impacts_Glass"), 1, EMaxConcurrentResolutionRule::StopQuietest},
	};
	MakeRowConcurrency(Build, TEXT("Metal"), 6);
	MakeRowConcurrency(Build, TEXT("Glass"), 0);
	// One attenuation plus five concurrency objects makes six. This has to be fatal, because the
	// loop reads Assets[Index + 1], skipping the attenuation at index 0.
	ASSERT_EQ(Build.Assets.Num(), 1 + int32(UE_ARRAY_COUNT(Expected)));
	for (int32 Index = 0; Index < int32(UE_ARRAY_COUNT(Expected)); ++Index)
	{
		SCOPED_TRACE(TCHAR_TO_UTF8(Expected[Index].Name));
		const USoundConcurrency* Concurrency = Cast<USoundConcurrency>(Build.Assets[Index + 1]);
		ASSERT_NE(Concurrency, nullptr);
		EXPECT_EQ(Concurrency->GetPathName(), FString::Printf(TEXT("/Tesku/Recipes/Audio/Concurrency/%s.%s"), Expected[Index].Name, Expected[Index].Name));
		EXPECT_EQ(Concurrency->Concurrency.MaxCount, Expected[Index].MaxCount);
		EXPECT_EQ(Concurrency->Concurrency.ResolutionRule, Expected[Index].Rule);
		// The voices are counted over all owners together, not separately for each one.
		EXPECT_FALSE(Concurrency->Concurrency.bLimitToOwner);
	}

	FTeskuRecipeBuild Defaults = NewBuild();
	MakeSharedSounds(Defaults, *Parse(TEXT("{}")));
	TArray<int32> Counts;
	for (const UObject* Asset : Defaults.Assets)
	{
		// The cast passes over the attenuation, which leaves the default counts of impacts,
		// contacts and debris in that order.
		if (const USoundConcurrency* Concurrency = Cast<USoundConcurrency>(Asset)) { Counts.Add(Concurrency->Concurrency.MaxCount); }
	}
	EXPECT_EQ(Counts, (TArray<int32>{18, 8, 3}));
}

TEST_F(FRecipeSoundsTest, AWaveFileIsImportedOncePerBuildAndShared)
{
	// Unloaded first so that the check after the first cue proves that building it loads the
	// module again, and not that it was loaded already.
	FModuleManager::Get().UnloadModule(TEXT("BinkAudioDecoder"));
	FTeskuRecipeBuild Build = NewBuild();
	const TSharedPtr<FJsonObject> Row = Parse(TEXT("{\"impacts\":[\"sounds/a.wav\"],\"footsteps\":[\"sounds/a.wav\",\"other/a.wav\"]}"));
	USoundCue* Impact = MakeRowCue(Build, *Row, TEXT("impacts"), TEXT("SC_Tesku_Impact_Wood"));
	EXPECT_TRUE(FModuleManager::Get().IsModuleLoaded(TEXT("BinkAudioDecoder")));
	USoundCue* Step = MakeFootstepCue(Build, *Row, TEXT("SC_Tesku_Step_Wood"));
	ASSERT_NE(Impact, nullptr);
	ASSERT_NE(Step, nullptr);
	USoundWave* Wave = ReadGraph(*Impact).Players[0]->GetSoundWave();
	// Checked after the second cue was built, since a second import under the same name could have
	// replaced this wave.
	EXPECT_TRUE(IsValid(Wave));
	const FCueGraph StepGraph = ReadGraph(*Step);
	ASSERT_EQ(StepGraph.Players.Num(), 2);
	EXPECT_EQ(StepGraph.Players[0]->GetSoundWave(), Wave);
	// Another file of the same base name would replace the wave the first cue plays: it shares it instead.
	EXPECT_EQ(StepGraph.Players[1]->GetSoundWave(), Wave);
	// 0.2 s is the length of sounds/a.wav; 0.3 s would mean that other/a.wav had overwritten it.
	EXPECT_FLOAT_EQ(Wave->Duration, 0.2f);
	EXPECT_EQ(Build.Warnings, (TArray<FString>{FString::Printf(TEXT("Wave files %s and %s both become SW_Tesku_a; the first is used."),
		*Full(TEXT("sounds/a.wav")), *Full(TEXT("other/a.wav")))}));
	EXPECT_EQ(CountAssetsNamed(Build, TEXT("SW_Tesku_a")), 1);

	// A missing file named twice warns once.
	FTeskuRecipeBuild Missing = NewBuild();
	MakeRowCue(Missing, *Parse(TEXT("{\"impacts\":[\"sounds/gone.wav\",\"sounds/gone.wav\"]}")), TEXT("impacts"), TEXT("SC_Tesku_Impact_Stone"));
	EXPECT_EQ(Missing.Warnings, (TArray<FString>{TEXT("Missing source file ") + Full(TEXT("sounds/gone.wav"))}));
}

TEST_F(FRecipeSoundsTest, ACueTakesAsManyWavesAsARandomNodeHolds)
{
	FTeskuRecipeBuild Build = NewBuild();
	FString Row = TEXT("{\"impacts\":[");
	// The bound is inclusive, so the list has one entry more than a random node can hold. The same
	// file is repeated because the limit counts players, not different waves.
	for (int32 Index = 0; Index <= MAX_ALLOWED_CHILD_NODES; ++Index) { Row += Index ? TEXT(",\"sounds/a.wav\"") : TEXT("\"sounds/a.wav\""); }
	Row += TEXT("]}");
	USoundCue* Cue = MakeRowCue(Build, *Parse(*Row), TEXT("impacts"), TEXT("SC_Tesku_Impact_Many"));
	ASSERT_NE(Cue, nullptr);
	const FCueGraph Graph = ReadGraph(*Cue);
	EXPECT_EQ(Graph.Players.Num(), MAX_ALLOWED_CHILD_NODES);
	EXPECT_EQ(Build.Warnings, (TArray<FString>{FString::Printf(TEXT("Cue SC_Tesku_Impact_Many takes at most %d waves; the rest are left out."), MAX_ALLOWED_CHILD_NODES)}));
}

// Saves a first build, loads it back from disk, then builds again over it. The steps depend on
// each other, so a failed save or load ends the test at once.
TEST_F(FRecipeSoundsTest, BuiltCuesPlayTheirWavesAfterASaveAndASecondBuildReplacesThem)
{
	const TSharedPtr<FJsonObject> Manifest = Parse(TEXT("{\"slides\":{\"stone\":[\"sounds/a.wav\",\"sounds/b.wav\"]}}"));
	FTeskuRecipeBuild First = NewBuild();
	MakeSharedSounds(First, *Manifest);
	for (UObject* Asset : First.Assets)
	{
		FSavePackageArgs Args;
		ASSERT_TRUE(UPackage::SavePackage(Asset->GetPackage(), Asset, nullptr, Args)) << TCHAR_TO_UTF8(*Asset->GetPathName());
	}
	// Drops the packages from memory so that LoadObject has to read the saved files. The pointers
	// held in First must not be used after this.
	UE::Testing::UnloadPackages();

	USoundCue* Loaded = LoadObject<USoundCue>(nullptr, TEXT("/Tesku/Recipes/Audio/SC_Tesku_Slide_Stone.SC_Tesku_Slide_Stone"));
	ASSERT_NE(Loaded, nullptr);
	EXPECT_TRUE(Loaded->IsLooping());
	ASSERT_NE(Loaded->AttenuationSettings, nullptr);
	EXPECT_EQ(Loaded->AttenuationSettings->GetPathName(), TEXT("/Tesku/Recipes/Audio/SA_Tesku_Impacts.SA_Tesku_Impacts"));
	FCueGraph Graph = ReadGraph(*Loaded);
	EXPECT_EQ(Graph.WaveNames, (TArray<FString>{TEXT("SW_Tesku_a"), TEXT("SW_Tesku_b")}));
	for (const USoundNodeWavePlayer* Player : Graph.Players)
	{
		EXPECT_TRUE(Player->bLooping);
		EXPECT_TRUE(Player->GetSoundWave()->bLooping);
		EXPECT_EQ(Player->GetSoundWave()->SampleRate, 8000);
	}
	// Kept only to ask, after the second build, whether the old wave is still valid.
	const USoundWave* OldWave = Graph.Players[0]->GetSoundWave();

	// The second build moves the saved assets aside and makes new ones under the same paths.
	FTeskuRecipeBuild Second = NewBuild();
	MakeSharedSounds(Second, *Manifest);
	EXPECT_TRUE(Second.Warnings.IsEmpty());
	// Loaded was asserted non-null above, so a false IsValid means that the old cue has been
	// marked as garbage.
	EXPECT_FALSE(IsValid(Loaded));
	EXPECT_FALSE(IsValid(OldWave));
	USoundCue* Rebuilt = Second.SlideCues.FindRef(TEXT("stone"));
	ASSERT_NE(Rebuilt, nullptr);
	EXPECT_EQ(Rebuilt->GetPathName(), TEXT("/Tesku/Recipes/Audio/SC_Tesku_Slide_Stone.SC_Tesku_Slide_Stone"));
	Graph = ReadGraph(*Rebuilt);
	ASSERT_EQ(Graph.Players.Num(), 2);
	for (const USoundNodeWavePlayer* Player : Graph.Players) { EXPECT_TRUE(IsValid(Player->GetSoundWave())); }
	EXPECT_EQ(Graph.Players[0]->GetSoundWave()->GetPathName(), TEXT("/Tesku/Recipes/Audio/Waves/SW_Tesku_a.SW_Tesku_a"));
	// The new cue must refer to the attenuation of its own build, not to the one loaded with the
	// old cue under the same path.
	EXPECT_EQ(Rebuilt->AttenuationSettings, Second.ImpactAttenuation);
}
