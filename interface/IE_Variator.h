#pragma once
// Variators: invisible nodes that animate one number of another node (the
// control) over time.
// - one run lasts TIME ms after an ACTIVATIONTIME delay; REPEAT runs (0 for
//   endless), REVERSE turning each new run round;
// - the value is BEGINVALUE + f(t) x (ENDVALUE - BEGINVALUE), f one of six
//   shapes (LINE, SQR, SQRT, SIN, LAMBDA, or a Lua expression of vpr);
// - on completion ONVARCOMPLETE runs and NEXTVAR starts;
// - the control and the next variator are held by handle id, so a screen
//   that deletes them stops the variator instead of leaving it to write
//   through a freed node.
// Each subclass gives the value to one field of its control; TVariator
// itself is not created by screens.
#include <cstdint>
#include <string>

#include "interface/IE_ScriptNode.h"

class TVariator : public TScriptNode {
public:
    enum TFunction : uint8_t { F_EXTERNAL, F_LINE, F_SQR, F_SQRT, F_SIN, F_LAMBDA, FunctionCount };

    TVariator();
    const char* ClassName() const override { return "TVariator"; }

    void WriteProperties(std::string& out, const std::string& indent) const override;
    void Assign(TSimpleNode* target) override;
    bool SetProperty(const std::string& key, const std::string& value) override;
    bool GetProperty(const std::string& key, std::string& value) override;
    // STARTVAR, STOPVAR.
    void ExeMethod(const std::string& name) override;
    void NodeTick(int32_t dt) override;

    // The current value from the shape; each subclass then gives it to the
    // control.
    virtual void Apply();

    void Start();
    void Stop();
    void SetPaused(bool on);
    // f(t) of the variator's function.
    double Shape(double t) const;

    // The node the value goes to (nullptr when never set or gone).
    virtual TSimpleNode* Target() const;
    TSimpleNode* Control() const;
    TVariator* NextVar() const;
    void SetControl(TSimpleNode* node);

    bool Forward = true;
    int32_t RepeatsLeft = 0;
    int32_t ActivationCountdown = 0;  // ms
    int32_t Remaining = 0;            // ms
    float T = 0;                      // normalised time 0..1
    int32_t Time = 1000;              // ms of one run
    int32_t ActivationTime = 0;       // ms
    uint8_t Function = F_LINE;
    std::string ExtFunc;
    int32_t Repeat = 1;               // 0 endless
    bool Reverse = false;
    std::string OnVarComplete;
    bool Paused = false;
    int32_t BeginValue = 0, EndValue = 100;
    float Value = 0;                  // the value Apply computed last
    double Shaped = 0;                // f(t) of the last step

protected:
    ~TVariator() override = default;
    // The colour classes read their values as hexadecimal.
    virtual bool IsColour() const { return false; }
    // The property key's text for the description writer and GetProperty;
    // false for keys that are not the variator's.
    bool KeyText(const std::string& key, std::string& value) const;

private:
    void Complete();
    uint32_t ControlId_ = 0;
    uint32_t NextVarId_ = 0;
    // A next variator copied from a pattern, found by name in the copy's own
    // group at completion (the copy's siblings do not exist yet at the copy).
    std::string PendingNextVar_;
};

// Colour classes: BEGINVALUE and ENDVALUE are ARGB colours blended per
// channel.
class TVarColor : public TVariator {
public:
    const char* ClassName() const override { return "TVarColor"; }
    void Apply() override;
    // The blended colour of the last Apply.
    uint32_t Color = 0;

protected:
    ~TVarColor() override = default;
    bool IsColour() const override { return true; }
    // Polygon colour here; the subclasses name their own field.
    virtual void GiveColor(TSimpleNode& control, uint32_t c);
};

// The game camera's field of view in degrees; the variator is its own
// control, so it runs without CONTROL.
class TVarFOV : public TVariator {
public:
    const char* ClassName() const override { return "TVarFOV"; }
    void Apply() override;
    TSimpleNode* Target() const override { return const_cast<TVarFOV*>(this); }

protected:
    ~TVarFOV() override = default;
};

#define YORV_VARIATOR(T, Base, Give)                                                \
    class T : public Base {                                                         \
    public:                                                                         \
        const char* ClassName() const override { return #T; }                       \
                                                                                    \
    protected:                                                                      \
        ~T() override = default;                                                    \
        Give                                                                        \
    }

#define YORV_VARIATOR_VALUE void Apply() override;
#define YORV_VARIATOR_COLOR void GiveColor(TSimpleNode& control, uint32_t c) override;

YORV_VARIATOR(TVarTop, TVariator, public: YORV_VARIATOR_VALUE);
YORV_VARIATOR(TVarLeft, TVariator, public: YORV_VARIATOR_VALUE);
YORV_VARIATOR(TVarWidth, TVariator, public: YORV_VARIATOR_VALUE);
YORV_VARIATOR(TVarHeight, TVariator, public: YORV_VARIATOR_VALUE);
YORV_VARIATOR(TVarOpacity, TVariator, public: YORV_VARIATOR_VALUE);
YORV_VARIATOR(TVarAngle, TVariator, public: YORV_VARIATOR_VALUE);
YORV_VARIATOR(TVarImageTop, TVariator, public: YORV_VARIATOR_VALUE);
YORV_VARIATOR(TVarImageLeft, TVariator, public: YORV_VARIATOR_VALUE);
YORV_VARIATOR(TVarImageWidth, TVariator, public: YORV_VARIATOR_VALUE);
YORV_VARIATOR(TVarImageHeight, TVariator, public: YORV_VARIATOR_VALUE);
YORV_VARIATOR(TVarFontSize, TVariator, public: YORV_VARIATOR_VALUE);
YORV_VARIATOR(TVarFrameColor, TVarColor, YORV_VARIATOR_COLOR);
YORV_VARIATOR(TVarImageColor, TVarColor, YORV_VARIATOR_COLOR);
YORV_VARIATOR(TVarTextColor, TVarColor, YORV_VARIATOR_COLOR);

#undef YORV_VARIATOR_COLOR
#undef YORV_VARIATOR_VALUE
#undef YORV_VARIATOR

// Blends two ARGB colours per channel at f, each channel packed as
// trunc(c x 255 + 0.5) within 0..255.
uint32_t BlendColor(uint32_t from, uint32_t to, double f);

// Every variator class but TVarFOV (a HUD class) into the class registry.
void RegisterVariatorClasses();
