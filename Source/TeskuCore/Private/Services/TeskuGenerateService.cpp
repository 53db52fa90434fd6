#include "Services/TeskuGenerateService.h"

FTeskuGenerateService& FTeskuGenerateService::Get()
{
	static FTeskuGenerateService Service;
	return Service;
}

FTeskuGenerateService::FTeskuGenerateService()
	: Catalogue(FTeskuGen3dCatalogue::Fallback())
{
}

const FTeskuGenerateState& FTeskuGenerateService::GetState()
{
	return State;
}

FTeskuGen3dSelection FTeskuGenerateService::Selection(const FString& Model, int32 PolygonCount, const FString& Texture)
{
	return Catalogue.Resolve(Model.IsEmpty() ? State.Model : Model, PolygonCount > 0 ? PolygonCount : State.PolygonCount,
		Texture.IsEmpty() ? State.Texture : Texture);
}

void FTeskuGenerateService::SetPrompt(const FString& Prompt, bool bNotify)
{
	if (Prompt.Equals(State.Prompt, ESearchCase::IgnoreCase))
	{
		return;
	}
	State.Prompt = Prompt;
	if (bNotify)
	{
		OnChanged.Broadcast();
	}
}

void FTeskuGenerateService::SetModelOptions(const FString& Model, int32 PolygonCount, const FString& Texture)
{
	State.Model = Model;
	State.PolygonCount = PolygonCount;
	State.Texture = Texture;
	OnChanged.Broadcast();
}

void FTeskuGenerateService::SetWaitForMint(bool bWait)
{
	State.bWaitForMint = bWait;
	OnChanged.Broadcast();
}
