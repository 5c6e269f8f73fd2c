#include "record.h"

ConfigRecord DefaultConfig() {
    static const char* const questions[10] = {
        "What is your Name             :", "What is your Age              :",
        "What is your Bus. Phone ##    :", "What is your Home Phone ##    :",
        "What are your Interests       :", "How did you find this Bbs     :",
        "What is your Postal Address   :", "Are you employed or a Student :",
        "What do you like about bbs's  :", "Which Computer do you use     :",
    };
    static const int16_t answerLengths[10] = {44, 3, 14, 14, 44, 44, 44, 8, 44, 15};

    ConfigRecord r{};  // every byte zero, the bytes behind the texts included
    for (int i = 0; i < 10; ++i) {
        r.QuestionText[i] = questions[i];
        r.AllowBlank[i] = 0;
        r.AnswerLength[i] = answerLengths[i];
    }
    r.RAConfigPath = "C:\\RA\\";
    r.AnswerPath = "C:\\RA\\PLIX\\";
    r.OriginLine = "Plix User v1.0 \xFA User Questionnaire";
    r.AnswerArea = 1;
    r.NewUserArea = 1;
    r.BackColour = 1;
    r.ForeColour = 11;
    r.AnswerColour = 15;
    r.HighBackColour = 7;
    r.AllowCancel = "No";
    r.HighForeColour = 0;
    r.SecurityLevel = "10";
    return r;
}
