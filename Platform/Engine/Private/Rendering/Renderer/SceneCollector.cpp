/*
 * Gathers a world, or a few preview components, into the scene the renderer draws, and derives the
 * view and the exposure that go with it. CollectWorld sorts each shown component into primitives,
 * lights or the atmosphere flag, and settles the sky light only after the walk, because its colour
 * depends on whether an atmosphere was found. CollectPreview places fixed lights relative to the
 * camera, so it needs a finished view from MakeRenderView. ComputeExposure reads the primitives
 * and lights, so it belongs after either collection.
 */
#include "Rendering/Renderer/SceneCollector.h"

#include "Components/DirectionalLightComponent.h"
#include "Components/PointLightComponent.h"
#include "Components/PrimitiveComponent.h"
#include "Components/RectLightComponent.h"
#include "Components/SkyAtmosphereComponent.h"
#include "Components/SkyLightComponent.h"
#include "Components/StaticMeshComponent.h"
#include "Engine/Level.h"
#include "Engine/TextureCube.h"
#include "Engine/World.h"
#include "GameFramework/Actor.h"
#include "GameFramework/WorldSettings.h"
#include "Math/RotationMatrix.h"
#include "Rendering/SceneRendering.h"
#include "Templates/Casts.h"

namespace Tesku::Private::SceneCollector
{
	using namespace UE::Engine::Private;

	/** How bright a sky light of intensity 1 is next to a sun of 1 lux: the shaded side of a sunlit object stays readable. */
	constexpr double SkyLightLux = 0.3;
	/** What the light at the subject is brought to. */
	constexpr double KeyExposure = 0.8;

	/** The colour of a black body at the temperature (Kelvin), as linear RGB of luminance 1. */
	FLinearColor TemperatureColour(float Kelvin)
	{
		// Works in hundreds of Kelvin, with separate curves up to and above 6600 K. 6500 K gives T
		// = 65 and about (255, 254, 250), nearly white.
		const double T = FMath::Clamp((double)Kelvin, 1000.0, 40000.0) / 100.0;
		double R, G, B;
		if (T <= 66.0)
		{
			R = 255.0;
			G = 99.4708025861 * FMath::Loge(T) - 161.1195681661;
			// The blue curve falls to zero near 1900 K, and its logarithm has no value at 1000 K,
			// where T - 10 is 0.
			B = T <= 19.0 ? 0.0 : 138.5177312231 * FMath::Loge(T - 10.0) - 305.0447927307;
		}
		else
		{
			R = 329.698727446 * FMath::Pow(T - 60.0, -0.1332047592);
			G = 288.1221695283 * FMath::Pow(T - 60.0, -0.0755148492);
			B = 255.0;
		}
		// The curves overshoot a little where they meet (red is about 260 just above 6600 K), and
		// a double outside the byte's range must not be cast.
		const FColor SRGB((uint8)FMath::Clamp(R, 0.0, 255.0), (uint8)FMath::Clamp(G, 0.0, 255.0), (uint8)FMath::Clamp(B, 0.0, 255.0), 255);
		const FLinearColor Linear = FLinearColor::FromSRGBColor(SRGB);
		// Dividing by luminance lets the temperature change the hue but not the brightness; the
		// floor keeps the division away from zero.
		const float Luminance = FMath::Max(Linear.GetLuminance(), 1e-4f);
		return FLinearColor(Linear.R / Luminance, Linear.G / Luminance, Linear.B / Luminance, 1.0f);
	}

	FLinearColor LightColour(const ULightComponentBase& Light)
	{
		FLinearColor Colour = FLinearColor::FromSRGBColor(Light.LightColor);
		if (const ULightComponent* Direct = Cast<ULightComponent>(&Light))
		{
			// The temperature tints the light's own colour rather than replacing it.
			if (Direct->bUseTemperature) { Colour = Colour * TemperatureColour(Direct->Temperature); }
		}
		return Colour;
	}

	/** A local light's luminous intensity in candela from its intensity and units. */
	double Candela(const ULocalLightComponent& Light)
	{
		const double I = FMath::Max((double)Light.Intensity, 0.0);
		const bool bRect = Light.IsA(URectLightComponent::StaticClass());
		switch (Light.IntensityUnits)
		{
		// A point light spreads its lumens over the full sphere, 4 pi; a rect light's cosine
		// falloff over one side amounts to pi. So 1257 lumens are about 100 candela for a point
		// light and 400 for a rect light.
		case ELightUnits::Lumens: return I / (bRect ? UE_DOUBLE_PI : 4.0 * UE_DOUBLE_PI);
		case ELightUnits::Unitless: return I / (16.0 * 4.0 * UE_DOUBLE_PI);
		// EV is logarithmic and may be negative, so this uses the raw intensity, not the clamped
		// one: EV 5 gives 2^2 = 4 candela.
		case ELightUnits::EV: return FMath::Pow(2.0, (double)Light.Intensity - 3.0);
		case ELightUnits::Nits:
		{
			const URectLightComponent* Rect = Cast<URectLightComponent>(&Light);
			// Nits are candela per square metre, so the source's size goes from centimetres to
			// metres: 200 nits on 100 x 50 cm give 100 candela. Other lights have no area here and
			// keep the number as it is.
			return Rect ? I * (Rect->SourceWidth * 0.01) * (Rect->SourceHeight * 0.01) : I;
		}
		default: return I;
		}
	}

	/** The sky's colour looking along a direction (linear, before exposure); the renderer's sky pass draws the same. */
	FLinearColor AtmosphereColour(double Elevation)
	{
		const FLinearColor Zenith(0.10f, 0.24f, 0.62f);
		const FLinearColor Horizon(0.55f, 0.68f, 0.88f);
		const FLinearColor Ground(0.22f, 0.21f, 0.20f);
		// Below the horizon the blend reaches the full ground colour at -0.125 and stays there.
		if (Elevation < 0.0) { return Horizon + (Ground - Horizon) * (float)FMath::Min(-Elevation * 8.0, 1.0); }
		// The square root makes the colour change fastest near the horizon: an elevation of 0.25
		// is already halfway to the zenith.
		return Horizon + (Zenith - Horizon) * (float)FMath::Sqrt(FMath::Min(Elevation, 1.0));
	}

	/** The average colour of a cube map's faces above, around and below (linear); false without six faces. */
	bool CubemapHemispheres(const UTextureCube& Cube, FLinearColor& OutAbove, FLinearColor& OutAround, FLinearColor& OutBelow)
	{
		const FTextureSource& Source = Cube.Source;
		// On any failure the outputs stay unset, so the caller must supply its own colours.
		if (Source.GetNumSlices() != 6 || Source.GetFormat() != TSF_BGRA8) { return false; }
		const uint8* Bytes = Source.LockMipReadOnly(0);
		const int64 FaceTexels = (int64)Source.GetSizeX() * Source.GetSizeY();
		// The first mip must hold all six faces at four bytes a texel, or the reads below would
		// run past its end.
		if (!Bytes || FaceTexels <= 0 || Source.CalcMipSize(0) < FaceTexels * 4 * 6) { return false; }
		FLinearColor Faces[6];
		for (int32 Face = 0; Face < 6; ++Face)
		{
			FLinearColor Sum(0, 0, 0, 0);
			// A few texels of each face are enough for an average light colour.
			const int64 Step = FMath::Max<int64>(FaceTexels / 64, 1);
			int32 Count = 0;
			// A 256 x 256 face has 65536 texels, so the step is 1024 and 64 of them are read;
			// faces under 128 texels are read whole.
			for (int64 Texel = 0; Texel < FaceTexels; Texel += Step, ++Count)
			{
				const uint8* P = Bytes + (Face * FaceTexels + Texel) * 4;
				// The bytes lie in the order blue, green, red, alpha.
				const FColor Colour(P[2], P[1], P[0], 255);
				Sum += Cube.SRGB ? FLinearColor::FromSRGBColor(Colour) : Colour.ReinterpretAsLinear();
			}
			Faces[Face] = Sum / (float)FMath::Max(Count, 1);
		}
		// Faces 4 and 5 are the cube's up and down sides; the first four go round the horizon.
		OutAbove = Faces[4];
		OutBelow = Faces[5];
		OutAround = (Faces[0] + Faces[1] + Faces[2] + Faces[3]) * 0.25f;
		return true;
	}

	bool IsActorShown(const AActor& Actor, bool bEditorView)
	{
		// The editor has its own hidden flag, so an actor hidden in game can still show in an
		// editor view.
		return bEditorView ? !Actor.IsHiddenEd() : !Actor.IsHidden();
	}

	bool IsComponentShown(const USceneComponent& Component, bool bEditorView)
	{
		return Component.IsRegistered() && Component.IsVisible() && (bEditorView || !Component.bHiddenInGame);
	}

	void AddPrimitive(const UPrimitiveComponent& Primitive, FRenderScene& Out)
	{
		TUniquePtr<FPrimitiveSceneProxy> Proxy = Primitive.CreateSceneProxy();
		// No proxy means nothing to draw, and an instanced one without instances would only add an
		// empty entry that shifts the exposure's subject.
		if (!Proxy || (Proxy->bInstanced && Proxy->InstanceTransforms.IsEmpty())) { return; }
		FRenderPrimitive& Drawn = Out.Primitives.AddDefaulted_GetRef();
		Drawn.Proxy = MoveTemp(Proxy);
		Drawn.LocalToWorld = Primitive.GetComponentTransform();
		Drawn.WorldBounds = Primitive.CalcBounds(Drawn.LocalToWorld).GetBox();
	}

	// Remembers the sky light during the walk without owning it; ResolveSkyLight reads it at the
	// end.
	struct FSkyLightInput
	{
		const USkyLightComponent* Light = nullptr;
	};

	void AddLight(const ULightComponentBase& Light, FRenderScene& Out, FSkyLightInput& OutSky)
	{
		// Dropping dark lights here also means that a sky light of zero intensity cannot take the
		// place of a later one.
		if (!Light.bAffectsWorld || Light.Intensity <= 0.0f) { return; }
		const FTransform Transform = Light.GetComponentTransform();
		if (const UDirectionalLightComponent* Directional = Cast<UDirectionalLightComponent>(&Light))
		{
			FRenderDirectionalLight& Sun = Out.DirectionalLights.AddDefaulted_GetRef();
			// A light shines along its X axis, so the direction towards it is the opposite.
			Sun.ToLight = -Transform.GetUnitAxis(EAxis::X);
			Sun.Illuminance = LightColour(*Directional) * Directional->Intensity;
			return;
		}
		if (const ULocalLightComponent* Local = Cast<ULocalLightComponent>(&Light))
		{
			FRenderLocalLight& Lamp = Out.LocalLights.AddDefaulted_GetRef();
			Lamp.Position = Transform.GetLocation();
			Lamp.Intensity = LightColour(*Local) * (float)Candela(*Local);
			// At least 1, because ComputeExposure divides by it.
			Lamp.AttenuationRadius = FMath::Max((double)Local->AttenuationRadius, 1.0);
			Lamp.bOneSided = Local->IsA(URectLightComponent::StaticClass());
			Lamp.Forward = Transform.GetUnitAxis(EAxis::X);
			return;
		}
		if (const USkyLightComponent* Sky = Cast<USkyLightComponent>(&Light))
		{
			// The first sky light found wins; later ones are ignored.
			if (!OutSky.Light) { OutSky.Light = Sky; }
		}
	}

	/** The sky light's hemisphere light: a given cube map's colours, else the atmosphere's sky, else a dim grey. */
	void ResolveSkyLight(const FSkyLightInput& Input, FRenderScene& Out)
	{
		// Without a sky light both ambient colours keep their black default.
		if (!Input.Light) { return; }
		const USkyLightComponent& Light = *Input.Light;
		FLinearColor Above, Around, Below;
		// The tests run left to right, so the cube map is read only when it is chosen and present.
		// If reading fails, the fallbacks below fill all three colours.
		if (!(Light.SourceType == SLS_SpecifiedCubemap && Light.Cubemap && CubemapHemispheres(*Light.Cubemap, Above, Around, Below)))
		{
			if (Out.Sky.bAtmosphere)
			{
				Above = AtmosphereColour(0.8);
				Around = AtmosphereColour(0.05);
				Below = AtmosphereColour(-0.5);
			}
			else
			{
				Above = Around = FLinearColor(0.05f, 0.05f, 0.05f);
				Below = FLinearColor(0.02f, 0.02f, 0.02f);
			}
		}
		// Only the luminance of the light's colour counts, so a tinted sky light gets dimmer but
		// not coloured. White at intensity 1 gives 0.3 * 10 = 3.
		const float Scale = (float)(Light.Intensity * SkyLightLux * 10.0) * FLinearColor::FromSRGBColor(Light.LightColor).GetLuminance();
		// Each hemisphere is the mean of its pole and the horizon. With the grey fallback and a
		// scale of 3 the sky is 0.15 and the ground 0.105.
		Out.Sky.AmbientSky = (Above + Around) * 0.5f * Scale;
		Out.Sky.AmbientGround = (Below + Around) * 0.5f * Scale;
	}
}

namespace UE::Engine::Private
{
	FRenderView MakeRenderView(const FSceneRenderParams& Params, FIntPoint Size)
	{
		FRenderView View;
		View.Location = Params.Location;
		FRotationMatrix(Params.Rotation).GetUnitAxes(View.Forward, View.Right, View.Up);
		View.bPerspective = Params.bPerspective;
		// The clamp stays clear of 0 and 180 degrees, where a perspective projection breaks down.
		View.FOVDegrees = FMath::Clamp((double)Params.FOVDegrees, 1.0, 170.0);
		View.OrthoWidth = FMath::Max((double)Params.OrthoWidth, 1.0);
		View.Size = Size;
		View.bLinearOutput = Params.bLinearOutput;
		View.Alpha = Params.Alpha;
		switch (Params.ViewMode)
		{
		case VMI_Wireframe:
		case VMI_BrushWireframe: View.Shading = ERenderShading::Wireframe; break;
		case VMI_Unlit: View.Shading = ERenderShading::Unlit; break;
		case VMI_Lit_DetailLighting:
		case VMI_LightingOnly:
		case VMI_CollisionVisibility:
		case VMI_CollisionPawn: View.Shading = ERenderShading::LightingOnly; break;
		case VMI_VisualizeBuffer:
		{
			const FString Buffer = Params.BufferVisualization.ToString();
			struct FBuffer { const TCHAR* Name; ERenderShading Shading; EMaterialProperty Property; };
			const FBuffer Buffers[] = {
				{TEXT("BaseColor"), ERenderShading::Unlit, MP_BaseColor},
				{TEXT("Roughness"), ERenderShading::Buffer, MP_Roughness},
				{TEXT("Metallic"), ERenderShading::Buffer, MP_Metallic},
				{TEXT("Specular"), ERenderShading::Buffer, MP_Specular},
				{TEXT("MaterialAO"), ERenderShading::Buffer, MP_AmbientOcclusion},
				{TEXT("Opacity"), ERenderShading::Buffer, MP_Opacity},
				{TEXT("WorldNormal"), ERenderShading::WorldNormal, MP_BaseColor},
			};
			// A name that matches no entry leaves the view's defaults, which are lit base colour.
			for (const FBuffer& Entry : Buffers)
			{
				if (Buffer.Equals(Entry.Name, ESearchCase::IgnoreCase))
				{
					View.Shading = Entry.Shading;
					View.Property = Entry.Property;
				}
			}
			break;
		}
		default: break;
		}
		// The show flags are applied after the view mode: wireframe overrides any mode, while
		// switching lighting off changes only a lit view, so buffer and normal views stay as
		// chosen.
		if (Params.ShowFlags.Wireframe) { View.Shading = ERenderShading::Wireframe; }
		else if (!Params.ShowFlags.Lighting && View.Shading == ERenderShading::Lit) { View.Shading = ERenderShading::Unlit; }
		return View;
	}

	void CollectWorld(const UWorld& World, const FSceneRenderParams& Params, FRenderScene& Out)
	{
		using namespace Tesku::Private::SceneCollector;
		const bool bCollisionView = Params.ViewMode == VMI_CollisionVisibility || Params.ViewMode == VMI_CollisionPawn;
		FSkyLightInput SkyLight;
		for (const ULevel* Level : World.GetLevels())
		{
			if (!Level) { continue; }
			for (const AActor* Actor : Level->Actors)
			{
				if (!Actor || !IsValid(Actor) || Actor->IsA(AWorldSettings::StaticClass()) || !IsActorShown(*Actor, Params.bEditorView)) { continue; }
				// The show-only list limits primitives alone; lights and atmosphere of unlisted
				// actors still count, so a singled-out actor keeps its lighting.
				const bool bPrimitivesShown = !Params.bShowOnlyList || Params.ShowOnlyActors.Contains(Actor);
				for (const UActorComponent* Component : Actor->GetComponents())
				{
					const USceneComponent* Scene = Cast<USceneComponent>(Component);
					if (!Scene || !IsComponentShown(*Scene, Params.bEditorView)) { continue; }
					if (const UPrimitiveComponent* Primitive = Cast<UPrimitiveComponent>(Scene))
					{
						if (!bPrimitivesShown) { continue; }
						if (!Params.ShowFlags.StaticMeshes && Primitive->IsA(UStaticMeshComponent::StaticClass())) { continue; }
						// Collision views leave out whatever queries cannot hit.
						if (bCollisionView && !Primitive->IsQueryCollisionEnabled()) { continue; }
						AddPrimitive(*Primitive, Out);
					}
					else if (const ULightComponentBase* Light = Cast<ULightComponentBase>(Scene))
					{
						AddLight(*Light, Out, SkyLight);
					}
					else if (Scene->IsA(USkyAtmosphereComponent::StaticClass()))
					{
						Out.Sky.bAtmosphere = true;
					}
				}
			}
		}
		// The atmosphere's sun is the light marked as its sun, else the first directional light.
		if (!Out.DirectionalLights.IsEmpty()) { Out.Sky.ToSun = Out.DirectionalLights[0].ToLight; }
		// Has to wait for the end of the walk, since an atmosphere may sit on an actor visited
		// after the sky light.
		ResolveSkyLight(SkyLight, Out);
	}

	void CollectPreview(TConstArrayView<const UPrimitiveComponent*> Components, const FRenderView& View, FRenderScene& Out)
	{
		using namespace Tesku::Private::SceneCollector;
		for (const UPrimitiveComponent* Component : Components)
		{
			if (Component) { AddPrimitive(*Component, Out); }
		}
		FRenderDirectionalLight& Key = Out.DirectionalLights.AddDefaulted_GetRef();
		// The key light comes from behind the camera, above and to its left, and turns with the
		// view, so the side being looked at stays lit.
		Key.ToLight = (-View.Forward * 0.6 + View.Up * 0.7 - View.Right * 0.4).GetSafeNormal();
		Key.Illuminance = FLinearColor(1.0f, 0.97f, 0.92f) * 10.0f;
		Out.Sky.AmbientSky = FLinearColor(0.45f, 0.5f, 0.6f) * 5.0f;
		Out.Sky.AmbientGround = FLinearColor(0.25f, 0.24f, 0.22f) * 5.0f;
		Out.Background = FLinearColor(0.025f, 0.025f, 0.028f);
	}

	double ComputeExposure(const FRenderScene& Scene, const FRenderView& View)
	{
		// The subject: the middle of what is drawn (the camera's look point when nothing is).
		FVector Subject = View.Location + View.Forward * 500.0;
		if (!Scene.Primitives.IsEmpty())
		{
			FVector Sum = FVector::ZeroVector;
			// Each primitive counts once whatever its size, so a huge floor weighs no more than a
			// cup. One without valid bounds is represented by its position.
			for (const FRenderPrimitive& Primitive : Scene.Primitives) { Sum += Primitive.WorldBounds.IsValid ? Primitive.WorldBounds.GetCenter() : Primitive.LocalToWorld.GetLocation(); }
			Subject = Sum / (double)Scene.Primitives.Num();
		}
		double Light = 0.0;
		for (const FRenderDirectionalLight& Sun : Scene.DirectionalLights) { Light += Sun.Illuminance.GetLuminance(); }
		for (const FRenderLocalLight& Lamp : Scene.LocalLights)
		{
			const double Distance = FVector::Dist(Lamp.Position, Subject);
			// Fades from 1 at the lamp to 0 at its radius; at half the radius it is (1 -
			// 0.0625)^2, about 0.88. The clamp keeps lamps beyond their radius at 0.
			const double Window = FMath::Square(FMath::Clamp(1.0 - FMath::Pow(Distance / Lamp.AttenuationRadius, 4.0), 0.0, 1.0));
			// Inverse square falloff with the distance in metres: 100 candela at 200 cm give 100 /
			// 4 = 25 before the window. The floor of 0.25 treats anything nearer than half a metre
			// as half a metre, so a lamp at the subject cannot blow up the sum.
			Light += Lamp.Intensity.GetLuminance() * Window / FMath::Max(FMath::Square(Distance * 0.01), 0.25);
		}
		// The ambient part is the mean of sky and ground. A sun of luminance 10 and no other light
		// lead to an exposure of 0.8 / 10 = 0.08; an unlit scene gets 1, which avoids a division
		// by zero.
		Light += 0.5 * (Scene.Sky.AmbientSky.GetLuminance() + Scene.Sky.AmbientGround.GetLuminance());
		// A white surface in all of that light comes out a little below white, keeping its highlights.
		return Light > 1e-6 ? Tesku::Private::SceneCollector::KeyExposure / Light : 1.0;
	}
}
