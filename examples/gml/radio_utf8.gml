<?xml version="1.0" encoding="utf-8"?>
<ESRGrammar>
<list name="bands">
<word ID="1" text="调频"/>
<word ID="2" text="FM"/>
</list>
<scene name="radio">
<sentence ID="1">
收听`打开
<listref ref="bands"/>
<listref ref="ZetoFM"/>
</sentence>
<sentence ID="2">
频道`第
<listref ref="ZetoNumb"/>
</sentence>
{(tune to) [ZetoFM] (megahertz)}:"3"
{(channel) [ZetoNumb]}:"4"
</scene>
</ESRGrammar>
