#include "Texture/TeskuMeshPbrCost.h"

#include "Commands/TeskuAccountState.h"
#include "Dom/JsonObject.h"
#include "Misc/ScopeLock.h"

namespace Tesku::Private::MeshPbrCost
{
	/** "execution_costs".Key of the public prices when it is a JSON number. */
	TOptional<double> PublicPrice(const TSharedPtr<FJsonObject>& Pricing, const TCHAR* Key)
	{
		const TSharedPtr<FJsonObject>* Costs = nullptr;
		if (!Pricing.IsValid() || !Pricing->TryGetObjectField(TEXT("execution_costs"), Costs)) { return {}; }
		const TSharedPtr<FJsonValue> Value = (*Costs)->TryGetField(Key);
		if (!Value.IsValid() || Value->Type != EJson::Number) { return {}; }
		return Value->AsNumber();
	}
}

int32 TeskuTexture::MeshPbrCost(int32 MeshCount, bool bWithConditionImage)
{
	using namespace Tesku::Private::MeshPbrCost;
	TSharedPtr<FJsonObject> Pricing;
	{
		// The document is replaced whole, never changed: holding it is enough to read it later.
		const FTeskuAccountState& Account = FTeskuAccountState::Get();
		FScopeLock Guard(&Account.Lock);
		Pricing = Account.Pricing;
	}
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
	return (int32)FMath::Clamp(FMath::TruncToDouble(Sum), (double)MIN_int32, (double)MAX_int32);
}
