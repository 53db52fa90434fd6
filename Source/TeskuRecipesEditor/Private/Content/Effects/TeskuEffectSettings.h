// The values an effect object of the manifest gives, with their defaults.
#pragma once

#include "CoreMinimal.h"
#include "Dom/JsonObject.h"

struct FTeskuEffectSettings
{
	/** The colour parameter a surface-coloured effect exposes and its colour is bound to. */
	static constexpr const TCHAR* SurfaceColourParameter = TEXT("User.SurfaceColour");

	FString Template = TEXT("DirectionalBurstLightweight");
	FLinearColor Colour = FLinearColor::White;
	/** Particle size range, cm. */
	FVector2D Size = FVector2D(2.0, 4.0);
	/** Cone speed range, cm/s. */
	FVector2D Speed = FVector2D(200.0, 400.0);
	/** Lifetime range, s. */
	FVector2D Lifetime = FVector2D(0.5, 1.0);
	/** cm/s², along Z. */
	double Gravity = -980.0;
	/** Degrees. */
	double Cone = 40.0;
	/** Particles per spawn; 0 keeps the template's amounts. */
	int32 Count = 0;
	/** 0 or less keeps the template's drag. */
	double Drag = 0.0;
	/** Colour over life; fewer than two keep the template's. */
	TArray<FLinearColor> Gradient;
	/** A debris mesh name; empty keeps the sprites. */
	FString Mesh;
	/** Rotation rate range; only its second number is used. */
	FVector2D Spin = FVector2D(0.0, 0.0);
	bool bSurfaceColour = false;

	/** Reads every key; a key that is absent or too short keeps its default. */
	static FTeskuEffectSettings Read(const FJsonObject& Effect);
	/** The first three numbers of a JSON array as a colour with alpha 1; false when it holds fewer. */
	static bool ReadColour(const TSharedPtr<FJsonValue>& Value, FLinearColor& OutColour);
};
