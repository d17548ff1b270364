with Pkg; use Pkg;
with Other;
procedure Lookup is
   P : Pair := (1, 2);
   Q : Pair := (10, 20);
   Hue : Color := Green;
   Lamp : Light := Amber;
   Total : Integer := 5;
   Count : Integer renames Other.Counter;
   pragma Volatile (Hue);
   pragma Volatile (Lamp);
   pragma Volatile (Total);

   procedure Inner is
      Answer : Integer := 3;
      pragma Volatile (Answer);
   begin
      Total := Total + Answer;
   end Inner;
begin
   Proc (Total);
   Total := Twice (Total) + Other.Total;
   P := P + Q;
   Inner;
   Count := Count + 1;
end Lookup;
