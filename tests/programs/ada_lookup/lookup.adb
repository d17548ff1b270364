with Pkg; use Pkg;
with Other;
procedure Lookup is
   P : Pair := (1, 2);
   Q : Pair := (10, 20);
   Hue : Color := Green;
   Lamp : Light := Amber;
   Total : Integer := 5;
   pragma Volatile (Hue);
   pragma Volatile (Lamp);
   pragma Volatile (Total);
begin
   Proc (Total);
   Total := Twice (Total) + Other.Total;
   P := P + Q;
end Lookup;
