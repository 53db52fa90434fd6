// The library search's rows: the service's text and image rows merged into one row per asset,
// judged against the thresholds, ordered best first and placed on the tolerance slider.
#include "Api/TeskuApiJson.h"
#include "Dom/JsonObject.h"
#include "Dom/JsonValue.h"
#include "Services/TeskuLibraryService.h"

namespace
{
	// Turns raw search answers into rows that can be shown and filtered. MergeSearchRows builds
	// the rows, JudgeSearchResults writes a verdict into each and sorts them, and MatchStrengths
	// turns verdict and scores into a number that PassesTolerance compares with the slider. The
	// judging must come before the strengths, because a row without a verdict is ranked as weak.
	// The rows are shared JSON objects changed in place, so every holder of a row sees its
	// verdict.
	const TCHAR* const PbrKind = TEXT("PBR_MATERIAL");

	// Rounds to four decimals, halves upwards: 0.87656 becomes 8765.6 + 0.5, floored to 8766, so
	// 0.8766.
	double RoundScore(double Score) { return FMath::FloorToDouble(Score * 10000.0 + 0.5) * 0.0001; }

	/** The key's number; unset when the key holds anything else. */
	TOptional<double> SearchScoreOf(const TSharedPtr<FJsonObject>& Row, const TCHAR* Key)
	{
		const TSharedPtr<FJsonValue> Value = Row.IsValid() ? Row->TryGetField(Key) : nullptr;
		// The type is checked first because AsNumber would also convert a text such as "0.9",
		// which must count as no score.
		if (!Value.IsValid() || Value->Type != EJson::Number) { return TOptional<double>(); }
		return Value->AsNumber();
	}

	bool IsBlankField(const FJsonObject& Row, const TCHAR* Key)
	{
		const TSharedPtr<FJsonValue> Value = Row.TryGetField(Key);
		// Missing, null and empty text are blank; a number or a false counts as filled.
		return !Value.IsValid() || Value->IsNull() || (Value->Type == EJson::String && Value->AsString().IsEmpty());
	}

	void AppendDistinct(FJsonObject& Row, const TCHAR* Key, const FString& Text)
	{
		if (Text.IsEmpty()) { return; }
		// This is a copy of the array, so it has to be set again after the add. The key must
		// already hold an array, which NewResultRow sees to.
		TArray<TSharedPtr<FJsonValue>> Values = Row.GetArrayField(Key);
		for (const TSharedPtr<FJsonValue>& Value : Values)
		{
			// FString's == ignores case, so "Mesh" and "mesh" count as one and the first spelling
			// stays.
			if (Value.IsValid() && Value->AsString() == Text) { return; }
		}
		Values.Add(MakeShared<FJsonValueString>(Text));
		Row.SetArrayField(Key, Values);
	}

	TArray<FString> StringsOf(const TSharedPtr<FJsonObject>& Object, const TCHAR* Key)
	{
		TArray<FString> Strings;
		if (const TArray<TSharedPtr<FJsonValue>>* Values = UE::Tesku::Api::ArrayField(Object, Key))
		{
			for (const TSharedPtr<FJsonValue>& Value : *Values) { Strings.Add(UE::Tesku::Api::PlainText(Value)); }
		}
		return Strings;
	}

	FString MergeKeyOf(const TSharedPtr<FJsonObject>& Asset)
	{
		TArray<FString> Projects = StringsOf(Asset, TEXT("project_ids"));
		// Sorted so the order of the projects does not matter: "Chair" in p2 and p1 gives
		// "chair|p1,p2" either way. Assets of the same name without projects share the key
		// "chair|".
		Projects.Sort([](const FString& A, const FString& B) { return A.Compare(B, ESearchCase::IgnoreCase) < 0; });
		return UE::Tesku::Api::PlainText(Asset, TEXT("name")).ToLower() + TEXT("|") + FString::Join(Projects, TEXT(","));
	}

	TSharedPtr<FJsonObject> NewResultRow(const TSharedPtr<FJsonObject>& Asset)
	{
		const TSharedPtr<FJsonObject> Row = MakeShared<FJsonObject>();
		const TSharedPtr<FJsonValue> Null = MakeShared<FJsonValueNull>();
		Row->SetStringField(TEXT("name"), UE::Tesku::Api::PlainText(Asset, TEXT("name")));
		Row->SetArrayField(TEXT("project_ids"), UE::Tesku::Api::StringValues(StringsOf(Asset, TEXT("project_ids"))));
		Row->SetArrayField(TEXT("kinds"), {});
		Row->SetArrayField(TEXT("library_asset_ids"), {});
		// One null value serves all these keys. Later writes replace the field and never alter the
		// shared value.
		for (const TCHAR* Key : {TEXT("thumbnail_url"), TEXT("mesh_asset_id"), TEXT("pbr_asset_id")}) { Row->SetField(Key, Null); }
		Row->SetBoolField(TEXT("has_pbr"), false);
		for (const TCHAR* Key : {TEXT("generation_3d_model"), TEXT("text_score"), TEXT("image_score")}) { Row->SetField(Key, Null); }
		return Row;
	}

	void TakeSearchAsset(FJsonObject& Row, const TSharedPtr<FJsonObject>& Asset)
	{
		const FString Kind = UE::Tesku::Api::PlainText(Asset, TEXT("kind"));
		const bool bPbr = Kind.Equals(PbrKind, ESearchCase::IgnoreCase);
		AppendDistinct(Row, TEXT("kinds"), Kind);
		AppendDistinct(Row, TEXT("library_asset_ids"), UE::Tesku::Api::PlainText(Asset, TEXT("library_asset_id")));
		const FString Primary = UE::Tesku::Api::PlainText(Asset, TEXT("primary_asset_id"));
		// Material and mesh ids have separate fields, so a row merged from both kinds keeps both
		// ids.
		const TCHAR* IdKey = bPbr ? TEXT("pbr_asset_id") : TEXT("mesh_asset_id");
		// The first id found stays; later assets only fill a blank.
		if (!Primary.IsEmpty() && IsBlankField(Row, IdKey)) { Row.SetStringField(IdKey, Primary); }
		bool bAssetPbr = false;
		Asset->TryGetBoolField(TEXT("has_pbr"), bAssetPbr);
		// Can only turn on: one asset with the flag or of the material kind is enough for the
		// merged row.
		Row.SetBoolField(TEXT("has_pbr"), Row.GetBoolField(TEXT("has_pbr")) || bAssetPbr || bPbr);
		for (const TCHAR* Key : {TEXT("generation_3d_model"), TEXT("thumbnail_url")})
		{
			const FString Value = UE::Tesku::Api::PlainText(Asset, Key);
			if (!Value.IsEmpty() && IsBlankField(Row, Key)) { Row.SetStringField(Key, Value); }
		}
	}

	// A missing or unknown verdict ranks with weak. MatchStrengths uses the rank as an index into
	// arrays of three, so it must stay within 0 to 2.
	int32 VerdictRank(const TSharedPtr<FJsonObject>& Row)
	{
		FString Verdict;
		if (Row.IsValid()) { Row->TryGetStringField(TEXT("verdict"), Verdict); }
		if (Verdict.Equals(TEXT("match"), ESearchCase::IgnoreCase)) { return 0; }
		if (Verdict.Equals(TEXT("possible"), ESearchCase::IgnoreCase)) { return 1; }
		return 2;
	}
}

TArray<TSharedPtr<FJsonObject>> FTeskuLibraryService::MergeSearchRows(const TArray<TSharedPtr<FJsonObject>>& TextRows,
	const TArray<TSharedPtr<FJsonObject>>& ImageRows, const TArray<FString>& Kinds)
{
	TMap<FString, TSharedPtr<FJsonObject>> ByKey;
	TArray<TSharedPtr<FJsonObject>> Merged;
	const auto Take = [&ByKey, &Merged](const TArray<TSharedPtr<FJsonObject>>& Rows, const TCHAR* ScoreKey)
	{
		for (const TSharedPtr<FJsonObject>& Source : Rows)
		{
			const TSharedPtr<FJsonObject> Asset = UE::Tesku::Api::ObjectField(Source, TEXT("asset"));
			if (!Asset.IsValid()) { continue; }
			const FString Key = MergeKeyOf(Asset);
			// The map and Merged share the same object, so a later asset with this key updates the
			// row already listed. The reference holds only until the next FindOrAdd, which may
			// move the map's entries.
			TSharedPtr<FJsonObject>& Row = ByKey.FindOrAdd(Key);
			if (!Row.IsValid())
			{
				Row = NewResultRow(Asset);
				Merged.Add(Row);
			}
			TakeSearchAsset(*Row, Asset);
			const TOptional<double> Score = SearchScoreOf(Source, TEXT("score"));
			if (Score.IsSet())
			{
				const double Current = SearchScoreOf(Row, ScoreKey).Get(0.0);
				// The best score of the merged assets wins: 0.41 and then 0.63 leaves 0.63. An
				// unset score starts as 0, so a negative one is stored as 0.
				Row->SetNumberField(ScoreKey, RoundScore(FMath::Max(Current, Score.GetValue())));
			}
		}
	};
	Take(TextRows, TEXT("text_score"));
	Take(ImageRows, TEXT("image_score"));
	if (Kinds.Num() == 0) { return Merged; }
	// Filtered after merging, so a row stays when one of its kinds is wanted, and keeps its other
	// kinds and ids.
	return Merged.FilterByPredicate([&Kinds](const TSharedPtr<FJsonObject>& Row)
		{
			for (const FString& Kind : StringsOf(Row, TEXT("kinds")))
			{
				if (Kinds.Contains(Kind)) { return true; }
			}
			return false;
		});
}

FString FTeskuLibraryService::VerdictFor(TOptional<double> ImageScore, TOptional<double> TextScore, bool bHasWords, bool bHasImage)
{
	// A NaN compares false against every threshold, so it never passes one.
	const double Text = TextScore.Get(0.0);
	const double Image = ImageScore.Get(0.0);
	const TCHAR* const Possible = TEXT("possible");
	const TCHAR* const Weak = TEXT("weak");
	// With only words or only an image to go by, the verdict is possible at best; a match needs
	// both.
	if (!bHasImage) { return Text >= FindTextOnly ? Possible : Weak; }
	if (!bHasWords) { return Image >= FindImageOnly ? Possible : Weak; }
	// Both were asked for but no image score came, so the text is judged as if it were alone.
	if (!ImageScore.IsSet()) { return Text >= FindTextOnly ? Possible : Weak; }
	// Text that does not agree makes the row weak however high the image score is. The negated
	// form also sends a NaN here.
	if (!TextScore.IsSet() || !(Text >= FindTextAgrees)) { return Weak; }
	if (Image >= FindMatchImage) { return TEXT("match"); }
	return Image >= FindPossibleImage ? Possible : Weak;
}

void FTeskuLibraryService::JudgeSearchResults(TArray<TSharedPtr<FJsonObject>>& Rows, bool bHasWords, bool bHasImage)
{
	for (const TSharedPtr<FJsonObject>& Row : Rows)
	{
		if (!Row.IsValid()) { continue; }
		Row->SetStringField(TEXT("verdict"), VerdictFor(SearchScoreOf(Row, TEXT("image_score")), SearchScoreOf(Row, TEXT("text_score")), bHasWords, bHasImage));
	}
	// Order is verdict, then text agreement, then the sum of both scores. Within one verdict, a
	// row whose text agrees comes before one with a higher sum whose text does not. Ties keep
	// their merged order.
	Rows.StableSort([](const TSharedPtr<FJsonObject>& A, const TSharedPtr<FJsonObject>& B)
		{
			const int32 RankA = VerdictRank(A);
			const int32 RankB = VerdictRank(B);
			if (RankA != RankB) { return RankA < RankB; }
			const double TextA = SearchScoreOf(A, TEXT("text_score")).Get(0.0);
			const double TextB = SearchScoreOf(B, TEXT("text_score")).Get(0.0);
			const bool bAgreesA = TextA >= FindTextAgrees;
			const bool bAgreesB = TextB >= FindTextAgrees;
			if (bAgreesA != bAgreesB) { return bAgreesA; }
			return TextA + SearchScoreOf(A, TEXT("image_score")).Get(0.0) > TextB + SearchScoreOf(B, TEXT("image_score")).Get(0.0);
		});
}

TArray<double> FTeskuLibraryService::MatchStrengths(const TArray<TSharedPtr<FJsonObject>>& Rows)
{
	// Indexed by VerdictRank: match takes 0.75 to 1.00, possible 0.50 to 0.74, weak 0.00 to 0.49.
	// The bands do not overlap, so a weaker verdict never gets a higher strength.
	static const double Floors[] = {0.75, 0.50, 0.00};
	static const double Tops[] = {1.00, 0.74, 0.49};
	TArray<int32> Bands;
	TArray<double> Scores;
	// Start values beyond any real score, so the first row of a band replaces both.
	double Lowest[3] = {1.0e300, 1.0e300, 1.0e300};
	double Highest[3] = {-1.0e300, -1.0e300, -1.0e300};
	for (const TSharedPtr<FJsonObject>& Row : Rows)
	{
		const int32 Band = VerdictRank(Row);
		const TOptional<double> Image = SearchScoreOf(Row, TEXT("image_score"));
		const TOptional<double> Text = SearchScoreOf(Row, TEXT("text_score"));
		const int32 Count = (Image.IsSet() ? 1 : 0) + (Text.IsSet() ? 1 : 0);
		// Averages only the scores that are there: 0.8 and 0.4 give 0.6, while 0.8 alone stays 0.8
		// and is not halved.
		const double Score = Count == 0 ? 0.0 : (Image.Get(0.0) + Text.Get(0.0)) / Count;
		Bands.Add(Band);
		Scores.Add(Score);
		Lowest[Band] = FMath::Min(Lowest[Band], Score);
		Highest[Band] = FMath::Max(Highest[Band], Score);
	}
	TArray<double> Strengths;
	for (int32 Index = 0; Index < Bands.Num(); ++Index)
	{
		const int32 Band = Bands[Index];
		const double Spread = Highest[Band] - Lowest[Band];
		// A band with one row or equal scores puts its rows at the top and avoids dividing zero by
		// zero.
		const double T = Lowest[Band] >= Highest[Band] ? 1.0 : (Scores[Index] - Lowest[Band]) / Spread;
		// The lowest row sits 2% above its band's floor, the highest at its top. For a match, T =
		// 0 gives 0.25 * 200 + 7500 = 7550, so 0.755; T = 1 gives 10000, so 1.0.
		Strengths.Add(FMath::FloorToDouble((Tops[Band] - Floors[Band]) * (T * 9800.0 + 200.0) + Floors[Band] * 10000.0 + 0.5) * 0.0001);
	}
	return Strengths;
}

bool FTeskuLibraryService::PassesTolerance(double Strength, double Tolerance)
{
	// A tolerance of 0.25 asks for at least 0.75, which lets in every match and no possible row. 0
	// keeps only strength 1.0, and 1 keeps all rows.
	return Strength >= 1.0 - FMath::Clamp(Tolerance, 0.0, 1.0);
}
