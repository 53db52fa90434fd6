// One frame as the renderer draws it, gathered on the game thread: the view, the primitives with
// their proxies and transforms, and the lights and sky, in world units (cm) and linear colours.
#pragma once

#include "CoreMinimal.h"
#include "Engine/EngineBaseTypes.h"
#include "Materials/MaterialEnums.h"
#include "Math/Matrix.h"
#include "PrimitiveSceneProxy.h"

namespace UE::Engine::Private
{
	/** What the picture shows of each surface. */
	enum class ERenderShading : uint8
	{
		Lit,
		/** Base colour as it is (and emissive), no light. */
		Unlit,
		/** Light on a neutral grey surface. */
		LightingOnly,
		/** One material input as raw values (roughness, metallic, ...). */
		Buffer,
		/** The surface's world normal as a colour. */
		WorldNormal,
		/** Triangle edges only, over black. */
		Wireframe,
	};

	struct FRenderView
	{
		FVector Location = FVector::ZeroVector;
		/** World axes of the camera: forward, right, up. */
		FVector Forward = FVector::ForwardVector;
		FVector Right = FVector::RightVector;
		FVector Up = FVector::UpVector;
		bool bPerspective = true;
		double FOVDegrees = 90.0;
		double OrthoWidth = 2000.0;
		FIntPoint Size = FIntPoint(0, 0);
		ERenderShading Shading = ERenderShading::Lit;
		/** The material input the surface shows (base colour for the lit and unlit views). */
		EMaterialProperty Property = MP_BaseColor;
		bool bLinearOutput = false;
		uint8 Alpha = 0;
	};

	struct FRenderPrimitive
	{
		TUniquePtr<FPrimitiveSceneProxy> Proxy;
		FTransform LocalToWorld;
		FBox WorldBounds = FBox(ForceInit);
	};

	struct FRenderDirectionalLight
	{
		/** Unit vector towards the light. */
		FVector ToLight = FVector::UpVector;
		/** Colour times illuminance (lux). */
		FLinearColor Illuminance;
	};

	struct FRenderLocalLight
	{
		FVector Position = FVector::ZeroVector;
		/** Colour times luminous intensity (candela). */
		FLinearColor Intensity;
		double AttenuationRadius = 1000.0;
		/** Rect lights shine only forward, with a cosine falloff. */
		bool bOneSided = false;
		FVector Forward = FVector::ForwardVector;
	};

	struct FRenderSky
	{
		bool bAtmosphere = false;
		/** Towards the sun that lights the atmosphere (the first directional light). */
		FVector ToSun = FVector(0.0, 0.0, 1.0);
		/** Hemisphere light of the sky light: from above and from below (lux-like, colour included). */
		FLinearColor AmbientSky = FLinearColor::Black;
		FLinearColor AmbientGround = FLinearColor::Black;
	};

	struct FRenderScene
	{
		TArray<FRenderPrimitive> Primitives;
		TArray<FRenderDirectionalLight> DirectionalLights;
		TArray<FRenderLocalLight> LocalLights;
		FRenderSky Sky;
		/** The background where nothing is drawn and there is no atmosphere (linear). */
		FLinearColor Background = FLinearColor::Black;
	};
}
