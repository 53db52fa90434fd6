// FTeskuEnrichment: the service's enrichment record of an asset, parsed leniently from JSON or a
// Python literal (see TeskuEnrichmentParser.h).
#pragma once

#include "CoreMinimal.h"
#include "TeskuTypes.h"

/** The parsed enrichment record; every field keeps its default when the text does not give it. */
struct TESKUEDITOR_API FTeskuEnrichment
{
	FTeskuEnrichment();
	FTeskuEnrichment(const FTeskuEnrichment& Other);
	FTeskuEnrichment(FTeskuEnrichment&& Other);
	FTeskuEnrichment& operator=(const FTeskuEnrichment& Other);
	FTeskuEnrichment& operator=(FTeskuEnrichment&& Other);
	~FTeskuEnrichment();

	/** The text parsed as an object with at least one key. */
	bool bValid = false;
	FString SchemaVersion;
	FString DisplayName;
	FString DescriptionShort;
	FString DescriptionLong;
	FTeskuTerm Category;
	FTeskuTerm Subcategory;
	FTeskuTerm Detail;
	/** Unique without case, in order of first appearance. */
	TArray<FString> Tags;
	TArray<FString> SearchAliases;
	TArray<FTeskuMaterialInfo> Materials;
	TArray<FTeskuTerm> Conditions;
	TArray<FTeskuTerm> Cleanliness;
	TArray<FTeskuTerm> Placements;
	FTeskuTerm Setting;
	FTeskuTerm StylePeriod;
	FTeskuTerm Region;
	/** Width, depth and height in metres; zero when not given. */
	FVector DimensionsM = FVector::ZeroVector;
	FString PhysicsPreset;
	float DensityKgM3 = 0.0f;
	float StaticFriction = 0.0f;
	float DynamicFriction = 0.0f;
	float Restitution = 0.0f;
	bool bHollow = false;
	bool bNeedsReview = false;
	/** With "_" shown as spaces. */
	TArray<FString> ReviewReasons;
	/** Vocabulary versions, keyed by their key name ("object_ontology_version" ...). */
	TMap<FString, FString> OntologyVersions;
	/** The text as it was given to the parser, also when parsing failed. */
	FString RawJson;
};
