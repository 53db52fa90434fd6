#include "Texture/TeskuMeshPbrCost.h"

#include "Commands/TeskuAccountState.h"
#include "Dom/JsonObject.h"
#include "Misc/ScopeLock.h"

namespace Tesku::Private::MeshPbrCost
{
	/** Group.Key of the public prices when it is a JSON number. */
	TOptional<double> PublicPrice(const TSharedPtr<FJsonObject>& Pricing, const TCHAR* Key, const TCHAR* Group = TEXT("execution_costs"))
	{
		const TSharedPtr<FJsonObject>* Costs = nullptr;
		if (!Pricing.IsValid() || !Pricing->TryGetObjectField(Group, Costs)) { return {}; }
		const TSharedPtr<FJsonValue> Value = (*Costs)->TryGetField(Key);
		if (!Value.IsValid() || Value->Type != EJson::Number) { return {}; }
		return Value->AsNumber();
	}

	TSharedPtr<FJsonObject> Prices()
	{
		// The document is replaced whole, never changed: holding it is enough to read it later.
		const FTeskuAccountState& Account = FTeskuAccountState::Get();
		FScopeLock Guard(&Account.Lock);
		return Account.Pricing;
	}

	/** Whole credits toward zero, kept inside 32 bits however large the prices. */
	int32 Credits(double Sum) { return (int32)FMath::Clamp(FMath::TruncToDouble(Sum), (double)MIN_int32, (double)MAX_int32); }
}

int32 TeskuTexture::MeshPbrCost(int32 MeshCount, bool bWithConditionImage)
{
	using namespace Tesku::Private::MeshPbrCost;
	const TSharedPtr<FJsonObject> Pricing = Prices();
	const TOptional<double> Single = PublicPrice(Pricing, TEXT("mesh_to_pbr"));
	if (!Single.IsSet()) { return -1; }
	const double Item = PublicPrice(Pricing, TEXT("mesh_to_pbr_batch_item")).Get(*Single);
	const int32 Count = FMath::Max(MeshCount, 0);
	double Sum = 0.0;
	if (bWithConditionImage)
	{
		Sum = Count * *Single;
	}
	else
	{
		const int32 Rest = Count % PbrBatchSize;
		const double Full = (Count - Rest) * Item;
		// One mesh left over runs alone; two or three make one more batch.
		Sum = Rest == 1 ? *Single + Full : Full + Rest * Item;
	}
	return Credits(Sum);
}

int32 TeskuTexture::ImageMaterialCost(const FString& TilingMode, bool bDisplacement, int64 PixelCount)
{
	using namespace Tesku::Private::MeshPbrCost;
	const TSharedPtr<FJsonObject> Pricing = Prices();
	const TOptional<double> Run = PublicPrice(Pricing, TEXT("image_to_pbr"));
	if (!Run.IsSet()) { return -1; }
	double Sum = *Run;
	const auto Extra = [&Pricing](const TCHAR* Key) { return FMath::Max(PublicPrice(Pricing, Key, TEXT("image_pbr_extras")).Get(0.0), 0.0); };
	Sum += Extra(PixelCount > 1024ll * 1024 ? TEXT("normal_2k") : TEXT("normal_1k"));
	if (TilingMode.Equals(TEXT("make_tileable"), ESearchCase::IgnoreCase)) { Sum += Extra(TEXT("tiling")); }
	if (bDisplacement) { Sum += Extra(TEXT("displacement")); }
	return Credits(Sum);
}
