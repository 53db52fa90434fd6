/*
 * Turns the cached account data into answers: a balance, a price table with fixed keys and a full
 * JSON reply. The process shares one instance, and the methods that read or clear its fields hold
 * the same lock while they do. Numbers pass through one converter that leaves unusable input
 * unset, which then becomes null in the price table and -1 in the balance. After Forget, balance
 * and prices read as unknown until new data is stored.
 */
#include "Commands/TeskuAccountState.h"

#include <cmath>
#include <limits>
#include "Dom/JsonObject.h"
#include "Dom/JsonValue.h"
#include "Misc/ScopeLock.h"
#include "TeskuJson.h"

namespace
{
	/** A member that converts to a finite number, cut toward zero and held to int64's range. */
	TOptional<int64> WholeNumber(const TSharedPtr<FJsonObject>& Object, const TCHAR* Name)
	{
		if (!Object.IsValid())
		{
			return {};
		}
		const TSharedPtr<FJsonValue> Field = Object->TryGetField(Name);
		double Number = 0.0;
		// The finite test has to come before the cast below, because turning NaN into an integer
		// is undefined in C++. TryGetNumber also accepts numeric text, so "12" counts as 12.
		if (!Field.IsValid() || !Field->TryGetNumber(Number) || !std::isfinite(Number))
		{
			return {};
		}
		const double Cut = std::trunc(Number);
		constexpr double Limit = 9223372036854775808.0; // 2^63
		// 2^63 is exact as a double but one above int64's maximum, so equality must clamp too.
		// -2^63 is itself a valid int64 and goes on to the cast; 12.9 gives 12 and 1e19 gives the
		// maximum.
		if (Cut >= Limit)
		{
			return std::numeric_limits<int64>::max();
		}
		if (Cut < -Limit)
		{
			return std::numeric_limits<int64>::min();
		}
		return (int64)Cut;
	}

	TSharedPtr<FJsonObject> ObjectMember(const TSharedPtr<FJsonObject>& Object, const TCHAR* Name)
	{
		const TSharedPtr<FJsonObject>* Found = nullptr;
		// A member that is absent or not an object gives null, which WholeNumber accepts and turns
		// into an unset price.
		return Object.IsValid() && Object->TryGetObjectField(Name, Found) ? *Found : TSharedPtr<FJsonObject>();
	}

	TSharedPtr<FJsonValue> PriceValue(const TOptional<int64>& Price)
	{
		return Price.IsSet() ? TSharedPtr<FJsonValue>(MakeShared<FJsonValueNumber>((double)*Price)) : TSharedPtr<FJsonValue>(MakeShared<FJsonValueNull>());
	}

	TSharedPtr<FJsonValue> ObjectOrNull(const TSharedPtr<FJsonObject>& Object)
	{
		// Copies: a reply must never hand out the cache's own objects.
		return Object.IsValid() ? TSharedPtr<FJsonValue>(MakeShared<FJsonValueObject>(FTeskuJson::DeepCopy(Object)))
								: TSharedPtr<FJsonValue>(MakeShared<FJsonValueNull>());
	}

	FString TimeOrEmpty(const FDateTime& Time)
	{
		// A default FDateTime has zero ticks and means the time was never set; without this test
		// it would print as a date in year 1.
		return Time.GetTicks() == 0 ? FString() : Time.ToIso8601();
	}
}

FTeskuAccountState& FTeskuAccountState::Get()
{
	static FTeskuAccountState Instance;
	return Instance;
}

int64 FTeskuAccountState::Balance()
{
	FTeskuAccountState& State = Get();
	FScopeLock ScopeLock(&State.Lock);
	const TOptional<int64> Total = WholeNumber(State.Credits, TEXT("total_credits"));
	return Total.IsSet() ? *Total : -1;
}

bool FTeskuAccountState::CanAfford(int64 Cost)
{
	const int64 Known = Balance();
	// Only a known shortfall says no: with 49 credits a cost of 50 is refused, while an unknown
	// balance or a negative cost passes.
	return Cost < 0 || Known < 0 || Known >= Cost;
}

TSharedPtr<FJsonObject> FTeskuAccountState::Prices() const
{
	FScopeLock ScopeLock(&Lock);
	const TSharedPtr<FJsonObject> Costs = ObjectMember(Pricing, TEXT("execution_costs"));
	const TSharedPtr<FJsonObject> Extras = ObjectMember(Pricing, TEXT("image_pbr_extras"));
	const TSharedPtr<FJsonObject> StudioCosts = ObjectMember(StudioPricing, TEXT("execution_costs"));

	TSharedPtr<FJsonObject> Out = MakeShared<FJsonObject>();
	Out->SetField(TEXT("single_mesh"), PriceValue(WholeNumber(Costs, TEXT("mesh_to_pbr"))));
	Out->SetField(TEXT("batch_item"), PriceValue(WholeNumber(Costs, TEXT("mesh_to_pbr_batch_item"))));
	Out->SetField(TEXT("image_pbr"), PriceValue(WholeNumber(Costs, TEXT("image_to_pbr"))));
	TSharedPtr<FJsonObject> ExtraPrices = MakeShared<FJsonObject>();
	for (const TCHAR* Name : {TEXT("tiling"), TEXT("displacement"), TEXT("normal_1k"), TEXT("normal_2k")})
	{
		ExtraPrices->SetField(Name, PriceValue(WholeNumber(Extras, Name)));
	}
	Out->SetObjectField(TEXT("image_pbr_extras"), ExtraPrices);
	Out->SetField(TEXT("image_generation"), PriceValue(WholeNumber(StudioCosts, TEXT("image_generation"))));

	TOptional<int64> Generate3d;
	const TArray<TSharedPtr<FJsonValue>>* Generation3d = nullptr;
	if (StudioPricing.IsValid() && StudioPricing->TryGetArrayField(TEXT("generation_3d_costs"), Generation3d))
	{
		for (const TSharedPtr<FJsonValue>& Entry : *Generation3d)
		{
			const TSharedPtr<FJsonObject>* EntryObject = nullptr;
			if (!Entry.IsValid() || !Entry->TryGetObject(EntryObject))
			{
				continue;
			}
			double Number = 0.0;
			const TSharedPtr<FJsonValue> Cost = (*EntryObject)->TryGetField(TEXT("default_credit_cost"));
			// Takes the first entry whose cost is a real JSON number. The type test skips null and
			// text, so costs of null, "15" and 20 give 20, although WholeNumber alone would accept
			// the text.
			if (Cost.IsValid() && Cost->Type == EJson::Number && Cost->TryGetNumber(Number))
			{
				Generate3d = WholeNumber(*EntryObject, TEXT("default_credit_cost"));
				break;
			}
		}
	}
	Out->SetField(TEXT("generate_3d"), PriceValue(Generate3d));

	TOptional<int64> AssetEdit = WholeNumber(StudioCosts, TEXT("3d_retexture"));
	// The second key is read only if the first has no usable number; a price of 0 is set and
	// therefore kept.
	if (!AssetEdit.IsSet())
	{
		AssetEdit = WholeNumber(StudioCosts, TEXT("3d_asset_edit"));
	}
	Out->SetField(TEXT("asset_edit_3d"), PriceValue(AssetEdit));
	Out->SetField(TEXT("retexture_sequential"), PriceValue(WholeNumber(StudioCosts, TEXT("3d_retexture_sequential"))));
	Out->SetField(TEXT("image_edit"), PriceValue(WholeNumber(StudioCosts, TEXT("image_edit"))));
	return Out;
}

TSharedPtr<FJsonObject> FTeskuAccountState::ToJson() const
{
	FScopeLock ScopeLock(&Lock);
	TSharedPtr<FJsonObject> Out = MakeShared<FJsonObject>();
	Out->SetField(TEXT("credits"), ObjectOrNull(Credits));
	Out->SetField(TEXT("pricing"), ObjectOrNull(Pricing));
	Out->SetField(TEXT("studio_pricing"), ObjectOrNull(StudioPricing));
	Out->SetStringField(TEXT("credits_at"), TimeOrEmpty(CreditsAt));
	Out->SetStringField(TEXT("latest_version"), LatestVersion);
	Out->SetBoolField(TEXT("update_available"), bUpdateAvailable);
	Out->SetStringField(TEXT("update_checked_at"), TimeOrEmpty(UpdateCheckedAt));
	Out->SetStringField(TEXT("update_note"), UpdateNote);
	return Out;
}

void FTeskuAccountState::Forget()
{
	FScopeLock ScopeLock(&Lock);
	Credits.Reset();
	Pricing.Reset();
	StudioPricing.Reset();
	CreditsAt = FDateTime();
	PricingAt = FDateTime();
	// Counted under the same lock as the reset, so code that noted an earlier value can tell the
	// data was dropped since. The update fields stay as they were.
	++Generation;
}
