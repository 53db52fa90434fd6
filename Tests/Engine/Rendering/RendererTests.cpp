// The renderer draws what the level holds: meshes where their transforms put them, in their
// materials' colours and textures, lit by the level's lights; hidden actors not at all; edges only
// in wireframe; and nothing when Mesa cannot start.
#include "Components/PointLightComponent.h"
#include "Components/SkyAtmosphereComponent.h"
#include "Engine/PointLight.h"
#include "Materials/MaterialExpressionAdd.h"
#include "Materials/MaterialInstanceDynamic.h"
#include "RenderTestSupport.h"
#include "Testing/RenderingTesting.h"
#include "Testing/ViewportTesting.h"

#include <cmath>
#include <limits>

namespace
{
	bool IsRed(const FColor& C) { return C.R > 60 && C.G < C.R / 4 && C.B < C.R / 4; }
	int32 Brightness(const FColor& C) { return C.R + C.G + C.B; }
}

TEST_F(FRenderTest, ARedUnitCubeThreeMetresAheadCoversItsRectangleInRedShadedByTheSun)
{
	const FIntPoint Size(160, 120);
	Place(TEXT("Cube"), FVector(300, 0, 0), SolidMaterial(FLinearColor(1, 0, 0)));
	ADirectionalLight* Light = Sun(FVector(1, 0, 0));

	const TArray<FColor> Lit = Render(Ahead(), Size, TEXT("RedCube"));
	// Seen straight on, the cube shows its front face: the square 50 cm around the axis, 2.5 m away.
	const FVector2D TopLeft = ToPixel(Ahead(), Size, FVector(250, -50, 50));
	const FVector2D BottomRight = ToPixel(Ahead(), Size, FVector(250, 50, -50));
	const FIntRect Drawn = Covered(Lit, Size, FColor(0, 0, 0));
	EXPECT_NEAR(Drawn.Min.X, TopLeft.X, 2.0);
	EXPECT_NEAR(Drawn.Min.Y, TopLeft.Y, 2.0);
	EXPECT_NEAR(Drawn.Max.X, BottomRight.X, 2.0);
	EXPECT_NEAR(Drawn.Max.Y, BottomRight.Y, 2.0);
	const FColor Facing = At(Lit, Size, Size.X / 2, Size.Y / 2);
	EXPECT_TRUE(IsRed(Facing)) << Facing.ToString().ToUtf8();
	for (const FIntPoint Corner : {FIntPoint(Drawn.Min.X + 2, Drawn.Min.Y + 2), FIntPoint(Drawn.Max.X - 3, Drawn.Max.Y - 3)})
	{
		EXPECT_EQ(At(Lit, Size, Corner.X, Corner.Y), Facing) << "a flat face lit by a sun is one colour";
	}

	// The same face turned half away from the sun is darker, and unlit once the sun is behind it.
	Light->SetActorRotation(FVector(1, 1, 0).ToOrientationRotator());
	const TArray<FColor> Slanted = Render(Ahead(), Size, TEXT("RedCubeSlantedSun"));
	const FColor Grazed = At(Slanted, Size, Size.X / 2, Size.Y / 2);
	EXPECT_TRUE(IsRed(Grazed)) << Grazed.ToString().ToUtf8();
	EXPECT_LT(Grazed.R + 10, Facing.R);
	Light->SetActorRotation(FVector(-1, 0, 0).ToOrientationRotator());
	const TArray<FColor> Behind = Render(Ahead(), Size, TEXT("RedCubeSunBehind"));
	EXPECT_LT(Brightness(At(Behind, Size, Size.X / 2, Size.Y / 2)), 10) << "no sky light: a face the sun does not reach is dark";

	// Unlit, the face shows its material's colour as it is.
	const TArray<FColor> Unlit = Render(Ahead(VMI_Unlit), Size, TEXT("RedCubeUnlit"));
	EXPECT_EQ(At(Unlit, Size, Size.X / 2, Size.Y / 2), FColor(255, 0, 0, 0));
}

TEST_F(FRenderTest, ACubeSeenFromAboveTheCornerShowsThreeFacesEachLitByHowItFacesTheSun)
{
	const FIntPoint Size(160, 120);
	Place(TEXT("Cube"), FVector(0, 0, 0), SolidMaterial(FLinearColor(0.8f, 0.8f, 0.8f)));
	Sun(FVector(-0.3, -0.5, -1.0));
	FSceneRenderParams View = Ahead();
	View.Location = FVector(200, 170, 150);
	View.Rotation = (FVector::ZeroVector - View.Location).ToOrientationRotator();
	const TArray<FColor> Pixels = Render(View, Size, TEXT("CubeCorner"));
	// The top face (the sun is high) is the brightest; the two side faces differ from it and from each other.
	const auto Face = [&](const FVector& Middle)
	{
		const FVector2D Pixel = ToPixel(View, Size, Middle);
		return At(Pixels, Size, FMath::RoundToInt(Pixel.X), FMath::RoundToInt(Pixel.Y));
	};
	const FColor Top = Face(FVector(0, 0, 50));
	const FColor Front = Face(FVector(50, 0, 0));
	const FColor Side = Face(FVector(0, 50, 0));
	EXPECT_GT(Brightness(Top), Brightness(Front));
	EXPECT_GT(Brightness(Side), Brightness(Front)) << "the face turned more towards the sun is brighter";
	EXPECT_GT(Brightness(Front), 60) << "every face the sun reaches is lit";
}

TEST_F(FRenderTest, ATexturedPlaneShowsItsTexturesPattern)
{
	// A checker of 4 x 4 cells of two colours, 4 texels a side each, on a 2 m plane 3 m below a camera looking down.
	const FColor Warm(200, 60, 40), Cool(40, 80, 200);
	UTexture2D* Checker = NewTexture(16, [&](int32 X, int32 Y) { return (X / 4 + Y / 4) % 2 == 0 ? Warm : Cool; });
	Place(TEXT("Plane"), FVector(0, 0, -300), TexturedMaterial(Checker), FRotator::ZeroRotator, FVector(2, 2, 1));
	FSceneRenderParams View = Ahead(VMI_Unlit);
	View.Rotation = FRotator(-90, 0, 0);
	const FIntPoint Size(160, 160);
	const TArray<FColor> Pixels = Render(View, Size, TEXT("CheckerPlane"));

	const FIntRect Drawn = Covered(Pixels, Size, FColor(0, 0, 0));
	const double Half = Size.X * 0.5 * 100.0 / 300.0;
	EXPECT_NEAR(Drawn.Width(), 2 * Half, 2.0);
	EXPECT_NEAR(Drawn.Height(), 2 * Half, 2.0);
	// Each cell's middle has one of the two colours, alternating like the checker, whichever way the texture lies.
	const auto Near = [](const FColor& A, const FColor& B) { return FMath::Abs(A.R - B.R) <= 3 && FMath::Abs(A.G - B.G) <= 3 && FMath::Abs(A.B - B.B) <= 3; };
	const FColor First = At(Pixels, Size, Drawn.Min.X + Drawn.Width() / 8, Drawn.Min.Y + Drawn.Height() / 8);
	ASSERT_TRUE(Near(First, Warm) || Near(First, Cool)) << First.ToString().ToUtf8();
	const FColor Other = Near(First, Warm) ? Cool : Warm;
	for (int32 Row = 0; Row < 4; ++Row)
	{
		for (int32 Column = 0; Column < 4; ++Column)
		{
			const FColor Cell = At(Pixels, Size, Drawn.Min.X + Drawn.Width() * (2 * Column + 1) / 8, Drawn.Min.Y + Drawn.Height() * (2 * Row + 1) / 8);
			EXPECT_TRUE(Near(Cell, (Row + Column) % 2 == 0 ? First : Other)) << "cell " << Row << ", " << Column << ": " << Cell.ToString().ToUtf8();
		}
	}
}

TEST_F(FRenderTest, HiddenActorsAndComponentsAreNotDrawn)
{
	const FIntPoint Size(64, 48);
	AStaticMeshActor* Cube = Place(TEXT("Cube"), FVector(300, 0, 0), SolidMaterial(FLinearColor(1, 0, 0)));
	const auto Centre = [&](const FSceneRenderParams& View, const TCHAR* Name) { return At(Render(View, Size, Name), Size, Size.X / 2, Size.Y / 2); };
	FSceneRenderParams Editor = Ahead(VMI_Unlit);
	FSceneRenderParams Game = Editor;
	Game.bEditorView = false;
	ASSERT_TRUE(IsRed(Centre(Editor, TEXT("HiddenBefore"))));

	Cube->SetActorHiddenInGame(true);
	EXPECT_EQ(Centre(Game, TEXT("HiddenInGame")), FColor(0, 0, 0, 0)) << "the game's view leaves it out";
	EXPECT_TRUE(IsRed(Centre(Editor, TEXT("HiddenInGameEditorView")))) << "the editor still shows it";
	Cube->SetActorHiddenInGame(false);

	Cube->SetIsTemporarilyHiddenInEditor(true);
	EXPECT_EQ(Centre(Editor, TEXT("HiddenInEditor")), FColor(0, 0, 0, 0));
	Cube->SetIsTemporarilyHiddenInEditor(false);

	Cube->GetStaticMeshComponent()->SetVisibility(false);
	EXPECT_EQ(Centre(Editor, TEXT("ComponentInvisible")), FColor(0, 0, 0, 0));
	Cube->GetStaticMeshComponent()->SetVisibility(true);

	// A capture's list of actors to show leaves the others out.
	FSceneRenderParams Listed = Editor;
	Listed.bShowOnlyList = true;
	EXPECT_EQ(Centre(Listed, TEXT("ShowOnlyNone")), FColor(0, 0, 0, 0));
	Listed.ShowOnlyActors.Add(Cube);
	EXPECT_TRUE(IsRed(Centre(Listed, TEXT("ShowOnlyCube"))));
}

TEST_F(FRenderTest, WireframeDrawsTheEdgesOnly)
{
	// A 2 m plane (two triangles) 3 m below a camera looking down.
	Place(TEXT("Plane"), FVector(0, 0, -300), SolidMaterial(FLinearColor(1, 1, 1)), FRotator::ZeroRotator, FVector(2, 2, 1));
	FSceneRenderParams View = Ahead(VMI_Wireframe);
	View.Rotation = FRotator(-90, 0, 0);
	const FIntPoint Size(160, 160);
	const TArray<FColor> Wire = Render(View, Size, TEXT("WirePlane"));
	View.ViewMode = VMI_Unlit;
	const TArray<FColor> Solid = Render(View, Size, TEXT("SolidPlane"));

	const FIntRect Face = Covered(Solid, Size, FColor(0, 0, 0));
	ASSERT_GT(Face.Area(), 40 * 40);
	EXPECT_EQ(Covered(Wire, Size, FColor(0, 0, 0)), Face) << "the outline is where the face's border is";
	int32 Edges = 0;
	for (const FColor& Pixel : Wire) { Edges += Brightness(Pixel) > 30 ? 1 : 0; }
	EXPECT_GT(Edges, Face.Width() * 3) << "four sides and a diagonal";
	EXPECT_LT(Edges, Face.Area() / 4) << "the inside is not filled";
	// Half-way along each side, a quarter in: inside the face, away from the sides and from either diagonal.
	const FIntPoint Inside[4] = {{Face.Min.X + Face.Width() / 2, Face.Min.Y + Face.Height() / 6}, {Face.Min.X + Face.Width() / 2, Face.Max.Y - Face.Height() / 6},
		{Face.Min.X + Face.Width() / 6, Face.Min.Y + Face.Height() / 2}, {Face.Max.X - Face.Width() / 6, Face.Min.Y + Face.Height() / 2}};
	for (const FIntPoint& Point : Inside)
	{
		EXPECT_GT(Brightness(At(Solid, Size, Point.X, Point.Y)), 600);
		EXPECT_EQ(Brightness(At(Wire, Size, Point.X, Point.Y)), 0) << Point.X << ", " << Point.Y;
	}
}

TEST_F(FRenderTest, APointLightLightsWhatIsNearItAndTheAtmosphereIsTheSky)
{
	const FIntPoint Size(96, 64);
	Place(TEXT("Cube"), FVector(300, 0, 0), SolidMaterial(FLinearColor(0.8f, 0.8f, 0.8f)));
	const TArray<FColor> Dark = Render(Ahead(), Size, TEXT("NoLight"));
	EXPECT_LT(Brightness(At(Dark, Size, Size.X / 2, Size.Y / 2)), 10) << "a level without lights is dark";

	APointLight* Lamp = World->SpawnActor<APointLight>(FVector(150, 0, 0), FRotator::ZeroRotator);
	const TArray<FColor> Lamplit = Render(Ahead(), Size, TEXT("PointLight"));
	EXPECT_GT(Brightness(At(Lamplit, Size, Size.X / 2, Size.Y / 2)), 300);
	Lamp->PointLightComponent->SetAttenuationRadius(50.0f);
	const TArray<FColor> OutOfReach = Render(Ahead(), Size, TEXT("PointLightOutOfReach"));
	EXPECT_LT(Brightness(At(OutOfReach, Size, Size.X / 2, Size.Y / 2)), 10) << "the face is past the light's reach";

	// With an atmosphere, the background is a sky: blue above the horizon.
	World->SpawnActor<ASkyAtmosphere>(FVector::ZeroVector, FRotator::ZeroRotator);
	Sun(FVector(0.2, 0.3, -1.0));
	const TArray<FColor> Sky = Render(Ahead(), Size, TEXT("Sky"));
	const FColor Above = At(Sky, Size, 4, 2);
	EXPECT_GT(Above.B, Above.R + 20) << Above.ToString().ToUtf8();
}

TEST_F(FRenderTest, WithoutMesaNothingIsDrawnAndThePictureFails)
{
	Place(TEXT("Cube"), FVector(300, 0, 0), SolidMaterial(FLinearColor(1, 0, 0)));
	TArray<FColor> Pixels;
	FRenderingTesting::StopRenderer(true);
	EXPECT_FALSE(UE::Engine::Rendering::RenderWorld(World, Ahead(), FIntPoint(32, 24), Pixels));
	EXPECT_TRUE(Pixels.IsEmpty());
	EXPECT_FALSE(UE::Engine::Rendering::CanRenderNow());
	// It starts again once Mesa can.
	FRenderingTesting::StopRenderer(false);
	const int32 Starts = FRenderingTesting::GetRendererStartCount();
	EXPECT_TRUE(UE::Engine::Rendering::RenderWorld(World, Ahead(), FIntPoint(32, 24), Pixels));
	EXPECT_EQ(FRenderingTesting::GetRendererStartCount(), Starts + 1);
	EXPECT_TRUE(UE::Engine::Rendering::RenderWorld(World, Ahead(), FIntPoint(32, 24), Pixels));
	EXPECT_EQ(FRenderingTesting::GetRendererStartCount(), Starts + 1) << "one context serves every picture";

	// Switched off as in a process without a renderer.
	FViewportTesting::SetRenderingAvailable(false);
	EXPECT_FALSE(UE::Engine::Rendering::RenderWorld(World, Ahead(), FIntPoint(32, 24), Pixels));
	FViewportTesting::Reset();
}

TEST_F(FRenderTest, AnInstancesParameterOverridesAreWhatIsDrawnAndAChangeIsDrawnAtOnce)
{
	// The basic shapes' material tints by its "Color" parameter; an instance overrides it.
	UMaterialInterface* Shapes = LoadObject<UMaterialInterface>(nullptr, UE::Engine::Content::BasicShapeMaterial);
	UMaterialInstanceDynamic* Instance = UMaterialInstanceDynamic::Create(Shapes, nullptr);
	Instance->SetVectorParameterValue(TEXT("Color"), FLinearColor(0, 1, 0));
	Place(TEXT("Cube"), FVector(300, 0, 0), Instance);
	const FIntPoint Size(64, 48);
	const auto Centre = [&](const TCHAR* Name) { return At(Render(Ahead(VMI_Unlit), Size, Name), Size, Size.X / 2, Size.Y / 2); };
	EXPECT_EQ(Centre(TEXT("InstanceGreen")), FColor(0, 255, 0, 0));
	Instance->SetVectorParameterValue(TEXT("Color"), FLinearColor(0, 0, 1));
	EXPECT_EQ(Centre(TEXT("InstanceBlue")), FColor(0, 0, 255, 0)) << "the renderer's copy of the look follows the parameter";

	// A texture whose pixels change is drawn with its new pixels.
	UTexture2D* Texture = NewTexture(2, [](int32, int32) { return FColor(255, 0, 0); });
	AStaticMeshActor* Textured = Place(TEXT("Cube"), FVector(300, 0, 0), TexturedMaterial(Texture));
	Instance->SetVectorParameterValue(TEXT("Color"), FLinearColor(0, 0, 0));
	Textured->SetActorLocation(FVector(200, 0, 0));
	EXPECT_EQ(Centre(TEXT("TextureRed")), FColor(255, 0, 0, 0));
	const uint8 White[16] = {255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255};
	Texture->Source.Init(2, 2, 1, 1, TSF_BGRA8, White);
	EXPECT_EQ(Centre(TEXT("TextureWhite")), FColor(255, 255, 255, 0));
}

TEST_F(FRenderTest, BufferViewsShowOneMaterialInputOrTheWorldNormal)
{
	// A cube whose material has roughness 0.25 and metallic 1, its face towards the camera facing -X.
	UMaterial* Material = SolidMaterial(FLinearColor(0.2f, 0.4f, 0.6f));
	Material->Roughness.UseConstant = true;
	Material->Roughness.Constant = 0.25f;
	Material->Metallic.UseConstant = true;
	Material->Metallic.Constant = 1.0f;
	Place(TEXT("Cube"), FVector(300, 0, 0), Material);
	Sun(FVector(1, 0, 0));
	struct FCase { const TCHAR* Buffer; FColor Expected; };
	const FCase Cases[] = {
		{TEXT("BaseColor"), FLinearColor(0.2f, 0.4f, 0.6f).ToFColor(true)},
		{TEXT("Roughness"), FColor(64, 64, 64)},
		{TEXT("Metallic"), FColor(255, 255, 255)},
		{TEXT("Specular"), FColor(128, 128, 128)},
		{TEXT("MaterialAO"), FColor(255, 255, 255)},
		{TEXT("WorldNormal"), FColor(0, 128, 128)},
	};
	const FIntPoint Size(64, 48);
	for (const FCase& Case : Cases)
	{
		FSceneRenderParams View = Ahead(VMI_VisualizeBuffer);
		View.BufferVisualization = FName(Case.Buffer);
		const FColor Seen = At(Render(View, Size, *FString::Printf(TEXT("Buffer_%s"), Case.Buffer)), Size, Size.X / 2, Size.Y / 2);
		EXPECT_NEAR(Seen.R, Case.Expected.R, 1) << Utf8(Case.Buffer);
		EXPECT_NEAR(Seen.G, Case.Expected.G, 1) << Utf8(Case.Buffer);
		EXPECT_NEAR(Seen.B, Case.Expected.B, 1) << Utf8(Case.Buffer);
	}
	// Lighting only draws every surface a lit grey, whatever its material.
	const FColor Grey = At(Render(Ahead(VMI_LightingOnly), Size, TEXT("LightingOnly")), Size, Size.X / 2, Size.Y / 2);
	EXPECT_EQ(Grey.R, Grey.G);
	EXPECT_EQ(Grey.G, Grey.B);
	EXPECT_GT(Grey.R, 100);
}

TEST_F(FRenderTest, ATintedTextureLooksAsItsTintedPixelsWouldWhetherItsBakeIsSharedOrWhole)
{
	// Instances of textured materials, each with its own tint: drawn from one shared bake of what
	// the tint multiplies (a tint within 0 to 1 of a texture, whose texels are copied as they are),
	// or baked whole (a tint past 1, or a texture brightened past 1 before the tint, where the bake
	// clamps the product). Each must look as its tinted pixels do when the bake works them out one
	// by one (a texture plus 0), in light and without.
	const FColor Warm(250, 60, 40), Cool(40, 80, 200);
	const auto Checker = [&](int32 X, int32 Y) { return (X / 4 + Y / 4) % 2 == 0 ? Warm : Cool; };
	UTexture2D* Texture = NewTexture(16, Checker);
	// Base colour = (texture + Lift) * Tint: no addition for a Lift below 0, no tint unless bTinted.
	const auto Lifted = [&](UTexture2D* Of, float Lift, bool bTinted)
	{
		UMaterial* Base = TexturedMaterial(Of);
		if (Lift >= 0.0f)
		{
			UMaterialExpressionAdd* Add = NewObject<UMaterialExpressionAdd>(Base);
			Add->A.Connect(0, Base->BaseColor.Expression);
			Add->ConstB = Lift;
			Base->AddExpression(Add);
			Base->BaseColor.Connect(0, Add);
		}
		return bTinted ? TintBaseColour(Base, TEXT("Tint")) : Base;
	};
	UMaterial* Plain = Lifted(Texture, -1.0f, true);
	UMaterial* Brightened = Lifted(Texture, 0.6f, true);
	Sun(FVector(0.3, 0.2, -1.0));
	AStaticMeshActor* Plane = Place(TEXT("Plane"), FVector(0, 0, -300), Plain, FRotator::ZeroRotator, FVector(2, 2, 1));
	const FIntPoint Size(160, 160);

	struct FCase
	{
		const TCHAR* Name;
		UMaterial* Base;
		float Lift;
		FLinearColor Tint;
		/** Looks its first picture bakes: the instances of Plain share one bake whatever their tints within 0 to 1. */
		int32 Bakes;
	};
	const FCase Cases[] = {
		{TEXT("Shared"), Plain, 0.0f, FLinearColor(0.8f, 0.5f, 0.25f), 1},
		{TEXT("SharedOther"), Plain, 0.0f, FLinearColor(0.3f, 0.9f, 0.6f), 0},
		{TEXT("White"), Plain, 0.0f, FLinearColor::White, 0},
		{TEXT("TintPastOne"), Plain, 0.0f, FLinearColor(2.0f, 1.0f, 0.5f), 1},
		// The shared bake is tried, found past 1, and the material baked whole.
		{TEXT("TexturePastOne"), Brightened, 0.6f, FLinearColor(0.5f, 0.5f, 0.5f), 2},
	};
	for (const FCase& Case : Cases)
	{
		UMaterialInstanceDynamic* Instance = UMaterialInstanceDynamic::Create(Case.Base, nullptr);
		Instance->SetVectorParameterValue(TEXT("Tint"), Case.Tint);
		const FLinearColor Lift(Case.Lift, Case.Lift, Case.Lift, 0.0f);
		UTexture2D* Expected = NewTexture(16, [&](int32 X, int32 Y) { return ((FLinearColor::FromSRGBColor(Checker(X, Y)) + Lift) * Case.Tint).ToFColor(true); });
		UMaterial* Reference = Lifted(Expected, 0.0f, false);
		for (const EViewModeIndex Mode : {VMI_Lit, VMI_Unlit})
		{
			FSceneRenderParams View = Ahead(Mode);
			View.Rotation = FRotator(-90, 0, 0);
			const FString Name = FString::Printf(TEXT("TintedTexture%s%s"), Case.Name, Mode == VMI_Lit ? TEXT("Lit") : TEXT("Unlit"));
			Plane->GetStaticMeshComponent()->SetMaterial(0, Instance);
			const TArray<FColor> Drawn = Render(View, Size, *Name);
			EXPECT_EQ(UE::Engine::Rendering::GetLastRenderStats().LooksBaked, Mode == VMI_Lit ? Case.Bakes : 0) << Utf8(*Name);
			Plane->GetStaticMeshComponent()->SetMaterial(0, Reference);
			const TArray<FColor> Wanted = Render(View, Size, *(Name + TEXT("Expected")));
			ASSERT_EQ(Drawn.Num(), Wanted.Num());
			int32 Worst = 0;
			int32 WorstIndex = 0;
			for (int32 Index = 0; Index < Drawn.Num(); ++Index)
			{
				const int32 Difference = FMath::Max3(FMath::Abs(Drawn[Index].R - Wanted[Index].R), FMath::Abs(Drawn[Index].G - Wanted[Index].G),
					FMath::Abs(Drawn[Index].B - Wanted[Index].B));
				if (Difference > Worst)
				{
					Worst = Difference;
					WorstIndex = Index;
				}
			}
			EXPECT_LE(Worst, 2) << Utf8(*Name) << ": pixel " << WorstIndex << " is " << Drawn[WorstIndex].ToString().ToUtf8() << ", its tinted pixels give "
								<< Wanted[WorstIndex].ToString().ToUtf8();
			// The plane fills the middle of the picture, not black.
			EXPECT_GT(Brightness(At(Drawn, Size, Size.X / 2 - 10, Size.Y / 2 - 10)), 30) << Utf8(*Name);
		}
	}
}

TEST(FLookColourTest, ABakedColourHoldsTheBytesOfTheEnginesSRGBConversion)
{
	// Every 2^-16 step from below 0 to past 1, and the floats on each side of every step between bytes.
	TArray<float> Values;
	for (int32 Step = -1024; Step <= 65536 + 1024; ++Step) { Values.Add(Step / 65536.0f); }
	for (int32 Byte = 1; Byte < 256; ++Byte)
	{
		float Low = 0.0f, High = 1.0f;
		for (int32 Halving = 0; Halving < 40; ++Halving)
		{
			const float Middle = (Low + High) * 0.5f;
			(FLinearColor(Middle, 0.0f, 0.0f).ToFColor(true).R >= Byte ? High : Low) = Middle;
		}
		Values.Append({std::nextafter(High, 0.0f), High, std::nextafter(High, 2.0f), Low});
	}
	Values.Append({-1.0f, 2.0f, 1000.0f, std::numeric_limits<float>::infinity(), -std::numeric_limits<float>::infinity()});
	int32 Wrong = 0;
	for (const float Value : Values)
	{
		const FColor Wanted = FLinearColor(Value, Value * 0.5f, 1.0f - Value, 1.0f).ToFColor(true);
		const FColor Baked = FRenderingTesting::GetLookColour(FLinearColor(Value, Value * 0.5f, 1.0f - Value, 1.0f));
		if (Baked != FColor(Wanted.R, Wanted.G, Wanted.B, 255) && ++Wrong <= 5)
		{
			ADD_FAILURE() << "linear " << Value << ": baked " << Baked.ToString().ToUtf8() << ", the engine gives " << Wanted.ToString().ToUtf8();
		}
	}
	EXPECT_EQ(Wrong, 0);
	// A texture shown as it is is copied into its look: each sRGB byte must come back as it went.
	for (int32 Byte = 0; Byte < 256; ++Byte)
	{
		const FColor Colour((uint8)Byte, (uint8)(255 - Byte), (uint8)Byte, 255);
		EXPECT_EQ(FRenderingTesting::GetLookColour(FLinearColor::FromSRGBColor(Colour)), Colour) << Byte;
	}
}
