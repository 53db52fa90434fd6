// The value distributions of lightweight emitters and their modules: a constant, a range drawn
// per particle, an array spread over the particle's life, or a binding to a parameter.
#pragma once

#include "CoreMinimal.h"
#include "NiagaraTypes.h"
#include "UObject/Class.h"

UENUM()
enum class ENiagaraDistributionMode : uint8
{
	/** Values spread evenly over ValuesTimeRange. */
	Array,
	/** Read from ParameterBinding. */
	Binding,
	/** One value for every channel. */
	UniformConstant,
	/** One value per channel. */
	NonUniformConstant,
	/** One draw between Min and Max for every channel. */
	UniformRange,
	/** One draw per channel. */
	NonUniformRange,
};
DECLARE_ENUM(ENiagaraDistributionMode, NIAGARA_API)

/** What every distribution holds besides its values. */
USTRUCT()
struct NIAGARA_API FNiagaraDistributionBase
{
	GENERATED_BODY()
	DECLARE_STRUCT(FNiagaraDistributionBase)

	bool IsBinding() const { return Mode == ENiagaraDistributionMode::Binding; }
	bool IsConstant() const { return Mode == ENiagaraDistributionMode::UniformConstant || Mode == ENiagaraDistributionMode::NonUniformConstant; }
	bool IsRange() const { return Mode == ENiagaraDistributionMode::UniformRange || Mode == ENiagaraDistributionMode::NonUniformRange; }
	void SetBinding(const FNiagaraVariableBase& Parameter)
	{
		Mode = ENiagaraDistributionMode::Binding;
		ParameterBinding = Parameter;
	}

	UPROPERTY(EditAnywhere)
	ENiagaraDistributionMode Mode = ENiagaraDistributionMode::NonUniformConstant;
	UPROPERTY(EditAnywhere)
	FNiagaraVariableBase ParameterBinding;
	/** The normalised age the first and the last array value stand at. */
	UPROPERTY(EditAnywhere)
	FVector2f ValuesTimeRange = FVector2f(0.0f, 1.0f);
};

/** Colours: a constant (the first value), an array (every value) or a binding. */
USTRUCT()
struct NIAGARA_API FNiagaraDistributionColor : public FNiagaraDistributionBase
{
	GENERATED_BODY()
	DECLARE_STRUCT(FNiagaraDistributionColor)

	FNiagaraDistributionColor() : Values{FLinearColor::White} {}
	explicit FNiagaraDistributionColor(const FLinearColor& Value) { SetConstant(Value); }

	void SetConstant(const FLinearColor& Value)
	{
		Mode = ENiagaraDistributionMode::NonUniformConstant;
		Values = {Value};
	}
	/** The colours spread from Start to End of the particle's life. */
	void SetArray(const TArray<FLinearColor>& InValues, float Start = 0.0f, float End = 1.0f)
	{
		Mode = ENiagaraDistributionMode::Array;
		Values = InValues;
		ValuesTimeRange = FVector2f(Start, End);
	}

	UPROPERTY(EditAnywhere)
	TArray<FLinearColor> Values;
};

/** A float between Min and Max (Min alone when constant). */
USTRUCT()
struct NIAGARA_API FNiagaraDistributionRangeFloat : public FNiagaraDistributionBase
{
	GENERATED_BODY()
	DECLARE_STRUCT(FNiagaraDistributionRangeFloat)

	FNiagaraDistributionRangeFloat() { SetConstant(0.0f); }
	explicit FNiagaraDistributionRangeFloat(float Value) { SetConstant(Value); }

	void SetConstant(float Value)
	{
		Mode = ENiagaraDistributionMode::UniformConstant;
		Min = Max = Value;
	}
	void SetRange(float InMin, float InMax)
	{
		Mode = ENiagaraDistributionMode::UniformRange;
		Min = InMin;
		Max = InMax;
	}

	UPROPERTY(EditAnywhere)
	float Min = 0.0f;
	UPROPERTY(EditAnywhere)
	float Max = 0.0f;
};

/** A 2D vector between Min and Max (Min alone when constant). */
USTRUCT()
struct NIAGARA_API FNiagaraDistributionRangeVector2 : public FNiagaraDistributionBase
{
	GENERATED_BODY()
	DECLARE_STRUCT(FNiagaraDistributionRangeVector2)

	FNiagaraDistributionRangeVector2() { SetConstant(FVector2f::ZeroVector); }
	explicit FNiagaraDistributionRangeVector2(const FVector2f& Value) { SetConstant(Value); }

	void SetConstant(const FVector2f& Value)
	{
		Mode = ENiagaraDistributionMode::NonUniformConstant;
		Min = Max = Value;
	}
	/** Uniform: one draw scales every channel; non-uniform: a draw per channel. */
	void SetRange(const FVector2f& InMin, const FVector2f& InMax, bool bUniform = false)
	{
		Mode = bUniform ? ENiagaraDistributionMode::UniformRange : ENiagaraDistributionMode::NonUniformRange;
		Min = InMin;
		Max = InMax;
	}

	UPROPERTY(EditAnywhere)
	FVector2f Min = FVector2f::ZeroVector;
	UPROPERTY(EditAnywhere)
	FVector2f Max = FVector2f::ZeroVector;
};

/** A 3D vector between Min and Max (Min alone when constant). */
USTRUCT()
struct NIAGARA_API FNiagaraDistributionRangeVector3 : public FNiagaraDistributionBase
{
	GENERATED_BODY()
	DECLARE_STRUCT(FNiagaraDistributionRangeVector3)

	FNiagaraDistributionRangeVector3() { SetConstant(FVector3f::ZeroVector); }
	explicit FNiagaraDistributionRangeVector3(const FVector3f& Value) { SetConstant(Value); }

	void SetConstant(const FVector3f& Value)
	{
		Mode = ENiagaraDistributionMode::NonUniformConstant;
		Min = Max = Value;
	}
	/** Uniform: one draw scales every channel; non-uniform: a draw per channel. */
	void SetRange(const FVector3f& InMin, const FVector3f& InMax, bool bUniform = false)
	{
		Mode = bUniform ? ENiagaraDistributionMode::UniformRange : ENiagaraDistributionMode::NonUniformRange;
		Min = InMin;
		Max = InMax;
	}

	UPROPERTY(EditAnywhere)
	FVector3f Min = FVector3f::ZeroVector;
	UPROPERTY(EditAnywhere)
	FVector3f Max = FVector3f::ZeroVector;
};

/** An integer between Min and Max (Min alone when constant). */
USTRUCT()
struct NIAGARA_API FNiagaraDistributionRangeInt : public FNiagaraDistributionBase
{
	GENERATED_BODY()
	DECLARE_STRUCT(FNiagaraDistributionRangeInt)

	FNiagaraDistributionRangeInt() { SetConstant(0); }
	explicit FNiagaraDistributionRangeInt(int32 Value) { SetConstant(Value); }

	void SetConstant(int32 Value)
	{
		Mode = ENiagaraDistributionMode::UniformConstant;
		Min = Max = Value;
	}
	void SetRange(int32 InMin, int32 InMax)
	{
		Mode = ENiagaraDistributionMode::UniformRange;
		Min = InMin;
		Max = InMax;
	}

	UPROPERTY(EditAnywhere)
	int32 Min = 0;
	UPROPERTY(EditAnywhere)
	int32 Max = 0;
};
